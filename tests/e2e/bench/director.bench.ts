// Not a timed test: prints Director Desk's store writes under typing and the page's script per
// keystroke in a shot's "画面描述" field, on a project of 50 shots beside one of 1 shot.
import { afterAll, beforeAll, it } from 'vitest';

import { AppDriver } from '../app';
import { spanProbe, typingScript } from './typing';

type Typing = { script: number; scriptP95: number; handlers: number; page: number; renders: number; rendersMax: number; pageRenders: number; typed: number };

let app: AppDriver;
beforeAll(async () => {
  app = await AppDriver.launch({ signedIn: true });
  await app.open('/director');
  await app.session.setTimeouts({ script: 300_000 });
  await app.session.waitFor(() => app.session.execute<boolean>('return !!document.querySelector("[data-testid=director-page]")'), { what: 'the Director Desk page', timeoutMs: 30000 });
});
afterAll(async () => {
  await app?.close();
});

/** Shows a new project of `count` shots, written before the figures start. */
async function projectOf(count: number): Promise<string> {
  return app.session.evalAsync<string>(
    `const [count] = args;
     const d = window.__velmoraE2E.directorStore;
     await d.ensureLoaded();
     await d.createNew();
     for (let i = 1; i < count; i += 1) d.addShot();
     await d.flush();
     return d.store.getState().current.id;`,
    [count],
  );
}

// Types into the field a key every `gapMs`, for `keys` keys, then waits for the writes to settle;
// counts the store writes the typing caused.
const writesScript = `
const [keys, gapMs] = args;
const d = window.__velmoraE2E.directorStore;
const el = document.querySelector('textarea[aria-label="画面描述"]');
el.focus();
let writes = 0;
const off = d.storage.onWritten(() => { writes += 1; });
const t0 = performance.now();
for (let i = 0; i < keys; i += 1) {
  document.execCommand('insertText', false, 'abcdefghij'[i % 10]);
  await new Promise((r) => setTimeout(r, gapMs));
}
const typedMs = performance.now() - t0;
await new Promise((r) => setTimeout(r, 1500));
await d.flush();
off();
return { writes, typedMs };
`;

it('prints store writes and script per keystroke on 50 shots beside 1 shot', async () => {
  await app.session.execute(spanProbe);
  const lines: string[] = ['Director Desk (targets: one write for a burst, at most one a second while typing, script at most 4 ms p95 per keystroke on 50 shots):'];
  for (const shots of [1, 50]) {
    await projectOf(shots);
    await app.session.waitFor(() => app.session.execute<boolean>('return document.querySelectorAll("[data-shot-row]").length === arguments[0];', [shots]), { what: `${shots} shot rows` });
    const burst = await app.session.evalAsync<{ writes: number; typedMs: number }>(writesScript, [20, 40]);
    const long = await app.session.evalAsync<{ writes: number; typedMs: number }>(writesScript, [125, 40]);
    const typing = await app.session.evalAsync<Typing>(typingScript, ['textarea[aria-label="画面描述"]', 60, 'directorRenderStats']);
    lines.push(
      `  ${shots} shot${shots === 1 ? '' : 's'}: 20 keys 40 ms apart → ${burst.writes} write(s); ${(long.typedMs / 1000).toFixed(1)} s of typing → ${long.writes} write(s) (${(long.writes / (long.typedMs / 1000)).toFixed(2)} a second); ` +
        `script ${typing.script.toFixed(2)} / ${typing.scriptP95.toFixed(2)} ms per keystroke (mean / p95; input handlers and the renders they start ${typing.handlers.toFixed(2)}, page render to commit ${typing.page.toFixed(2)}); shot rows rendered ${typing.renders.toFixed(2)} per keystroke (max ${typing.rendersMax}), page renders ${typing.pageRenders.toFixed(2)}`,
    );
  }
  console.log(lines.join('\n'));
});
