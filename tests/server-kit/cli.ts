// The kit as a child process for tests in other languages. Prints one JSON line on stdout when
// ready and runs until its stdin ends (so it dies with the test that spawned it) or SIGTERM.
//
//   node --import tsx tests/server-kit/cli.ts [--origins N] [--no-proxy] [--no-plain-http]
//        [--proxy-auth user:pass] [--max-recorded-body BYTES] [--module FILE]...

import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';
import { startKit, type KitModule, type KitOptions } from './kit';

async function main(): Promise<void> {
  const { values } = parseArgs({
    options: {
      origins: { type: 'string', default: '2' },
      'no-proxy': { type: 'boolean', default: false },
      'no-plain-http': { type: 'boolean', default: false },
      'proxy-auth': { type: 'string' },
      'max-recorded-body': { type: 'string' },
      module: { type: 'string', multiple: true, default: [] },
    },
    strict: true,
  });
  const modules: KitModule[] = [];
  for (const file of values.module ?? []) {
    const m = (await import(pathToFileURL(resolve(file)).href)) as { default?: KitModule };
    if (!m.default || typeof m.default.install !== 'function') throw new Error(`${file} has no default KitModule export`);
    modules.push(m.default);
  }
  let proxy: KitOptions['proxy'] = !values['no-proxy'];
  if (proxy && values['proxy-auth']) {
    const [username = '', ...rest] = values['proxy-auth'].split(':');
    proxy = { auth: { username, password: rest.join(':') } };
  }
  const kit = await startKit({
    origins: Number(values.origins),
    proxy,
    plainHttp: !values['no-plain-http'],
    ...(values['max-recorded-body'] ? { maxRecordedBody: Number(values['max-recorded-body']) } : {}),
    modules,
  });

  let stopping = false;
  const stop = () => {
    if (stopping) return;
    stopping = true;
    kit.close().finally(() => process.exit(0));
    // Never hang on a stuck socket: the parent is gone or wants us gone.
    setTimeout(() => process.exit(0), 2000).unref();
  };
  process.stdin.on('end', stop);
  process.stdin.on('close', stop);
  process.stdin.on('error', stop);
  process.stdin.resume();
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
  process.stdout.on('error', () => {});

  process.stdout.write(JSON.stringify({ ...kit.info(), pid: process.pid }) + '\n');
}

main().catch((e: Error) => {
  process.stderr.write(`server-kit: ${e.stack ?? e}\n`);
  process.exit(1);
});
