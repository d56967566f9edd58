// Names every failed case in Vitest JSON reports, so the end of a long run says what broke
// (the default reporter prints it hundreds of lines earlier, among other files' progress).
import { existsSync, readFileSync } from 'node:fs';
import { relative } from 'node:path';

const lines = [];
for (const file of process.argv.slice(2)) {
  if (!existsSync(file)) continue;
  let report;
  try {
    report = JSON.parse(readFileSync(file, 'utf8'));
  } catch {
    lines.push(`${file}: report unreadable`);
    continue;
  }
  for (const suite of report.testResults ?? []) {
    const where = relative(process.cwd(), suite.name ?? '');
    const failed = (suite.assertionResults ?? []).filter((c) => c.status === 'failed');
    if (!failed.length && suite.status === 'failed') {
      lines.push(`${where}: ${firstLine(suite.message) || 'the file failed before its cases ran'}`);
    }
    for (const c of failed) {
      lines.push(`${where} > ${c.fullName}: ${firstLine(c.failureMessages?.[0])}`);
    }
  }
}
if (lines.length) {
  console.log('Failed cases:');
  for (const l of lines) console.log(`  ${l}`);
}

function firstLine(text) {
  return String(text ?? '').split('\n').find((l) => l.trim())?.trim().slice(0, 300) ?? '';
}
