// A profile whose desktop opens http and https addresses with a script that appends each URL
// it gets to a file: what the URL opener handed to "the system browser".
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { makeProfile } from '../app';

export function profileWithRecordingBrowser(name = 'opener') {
  const home = makeProfile(name);
  const opened = join(home, 'opened.txt');
  const script = join(home, 'record-url.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(script, 0o755);
  const apps = join(home, '.local/share/applications');
  mkdirSync(apps, { recursive: true });
  writeFileSync(
    join(apps, 'velmora-test-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${script} %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\nNoDisplay=true\n`,
  );
  writeFileSync(
    join(home, '.config/mimeapps.list'),
    `[Default Applications]\nx-scheme-handler/https=velmora-test-browser.desktop\nx-scheme-handler/http=velmora-test-browser.desktop\n`,
  );
  return { home, opened };
}

export const readOpened = (file: string) => (existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : []);

export async function waitUntil(what: string, ok: () => boolean, ms = 8000) {
  const end = Date.now() + ms;
  while (!ok()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}
