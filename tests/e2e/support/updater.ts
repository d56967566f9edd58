// A local update server's fixtures: minisign keys, a signed installer that records its
// arguments, and a wrapper that keeps the host's exit code, which the driver does not report.
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { hostBinary } from '../app';

export const MANIFEST = '/downloads/velmora-canvas/latest.json';
export const INSTALLER = '/downloads/setup.sh';
/** Nothing listens there: no test window asks the real update host. */
export const CLOSED_UPDATER_ENDPOINT = 'https://127.0.0.1:1/latest.json';

export function makeKey(dir: string, name: string) {
  const pub = join(dir, `${name}.pub`);
  const sec = join(dir, `${name}.key`);
  execFileSync('minisign', ['-G', '-W', '-f', '-p', pub, '-s', sec], { stdio: 'ignore' });
  return {
    pubkey: Buffer.from(readFileSync(pub)).toString('base64'),
    sign(file: string) {
      execFileSync('minisign', ['-S', '-s', sec, '-m', file, '-x', `${file}.sig`], { stdio: 'ignore' });
      return Buffer.from(readFileSync(`${file}.sig`)).toString('base64');
    },
  };
}

export type UpdateKey = ReturnType<typeof makeKey>;

/** Keys, an installer and its signatures inside a profile's home. */
export function updateFixture(home: string) {
  const keys = join(home, 'keys');
  mkdirSync(keys, { recursive: true });
  const key = makeKey(keys, 'test');
  const otherKey = makeKey(keys, 'other');
  const record = join(home, 'installer-args.txt');
  const installer = join(home, 'setup.sh');
  writeFileSync(installer, `#!/bin/sh\nprintf '%s\\n' "$@" > '${record}'\n`);
  const tmp = join(home, 'tmp');
  mkdirSync(tmp, { recursive: true });
  const exitFile = join(home, 'exit-code.txt');
  const wrapper = join(home, 'host-wrapper.sh');
  writeFileSync(wrapper, `#!/bin/sh\n'${hostBinary}' "$@"\necho $? > '${exitFile}'\n`);
  chmodSync(wrapper, 0o755);
  return {
    key,
    otherKey,
    installer,
    installerText: readFileSync(installer, 'utf8'),
    signature: key.sign(installer),
    otherSignature: otherKey.sign(installer),
    record,
    tmp,
    exitFile,
    wrapper,
    /** The host's environment for an update server at `endpoint`. */
    env(endpoint: string): Record<string, string> {
      return { VELMORA_TEST_UPDATER_PUBKEY: key.pubkey, VELMORA_TEST_UPDATER_ENDPOINT: endpoint, TMPDIR: tmp };
    },
    async exitCode(timeoutMs = 20000): Promise<string> {
      const end = Date.now() + timeoutMs;
      while (!existsSync(exitFile) && Date.now() < end) await new Promise((r) => setTimeout(r, 100));
      return existsSync(exitFile) ? readFileSync(exitFile, 'utf8').trim() : 'no exit';
    },
  };
}
