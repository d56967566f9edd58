// Names each case that failed, or passed only on its retry, with its first error: the default
// reporter prints failures hundreds of lines before a long run ends, and a retried pass with no
// reason at all. The lines go to the file E2E_OUTCOMES names too, which the run prints last.
import { appendFileSync } from 'node:fs';
import { relative } from 'node:path';
import type { Reporter, TestModule } from 'vitest/node';

const firstLine = (text: string | undefined) => (text ?? '').split('\n').find((l) => l.trim())?.trim().slice(0, 300) ?? '';

export default class OutcomeReporter implements Reporter {
  onTestRunEnd(modules: ReadonlyArray<TestModule>) {
    const lines: string[] = [];
    for (const mod of modules) {
      const where = relative(process.cwd(), mod.moduleId);
      if (mod.state() === 'failed' && (!mod.children.size || mod.errors().length)) lines.push(`failed: ${where}: ${firstLine(mod.errors()[0]?.message)}`);
      // A set-up (beforeAll) that failed leaves its cases skipped: name it, or the file looks clean.
      for (const suite of mod.children.allSuites()) {
        if (suite.state() === 'failed' && suite.errors().length) lines.push(`failed set-up: ${where} > ${suite.fullName}: ${firstLine(suite.errors()[0]?.message)}`);
      }
      for (const test of mod.children.allTests()) {
        const result = test.result();
        const retried = (test.diagnostic()?.retryCount ?? 0) > 0;
        if (result.state !== 'failed' && !(result.state === 'passed' && retried)) continue;
        const why = result.errors?.map((e) => firstLine(e.message)).join(' | then: ') ?? '';
        lines.push(`${result.state === 'failed' ? 'failed' : 'passed on retry'}: ${where} > ${test.fullName}: ${why}`);
      }
    }
    if (!lines.length) return;
    console.log(`\n${lines.join('\n')}`);
    if (process.env.E2E_OUTCOMES) appendFileSync(process.env.E2E_OUTCOMES, `${lines.join('\n')}\n`);
  }
}
