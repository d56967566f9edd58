// A kit collection as the library's only enabled source, with covers of a few plain colours
// from the kit's plain-http listener (the web view does not trust the kit's CA).
import type { Kit } from '../../server-kit';
import { solidPng } from '../../server-kit/modules/ai-common';
import type { AppDriver } from '../app';

const colours: [number, number, number][] = [[200, 80, 60], [60, 140, 90], [50, 90, 200], [220, 180, 40]];

/** Serves "/covers/0.png" to "/covers/3.png"; returns the plain-http address they sit under. */
export function serveCovers(kit: Kit, width: number, height: number): string {
  colours.forEach((rgb, i) => kit.route({ path: `/covers/${i}.png`, answer: { bodyBase64: solidPng(width, height, rgb).toString('base64'), headers: { 'content-type': 'image/png' } } }));
  return `${kit.plainUrl('').replace(/\/$/, '')}/covers`;
}

/** Turns every other source off, adds this one and waits until its first search has read it. */
export async function onlyPromptSource(app: AppDriver, source: { id: string; name: string; url: string }) {
  await app.session.evalAsync(
    `const store = window.__velmoraE2E.promptSources.store;
     for (const s of store.getState().sources) store.getState().toggleSource(s.id, false);
     store.getState().saveSource({ ...args[0], homepage: '', enabled: true, builtIn: false });
     await window.__velmoraE2E.promptSources.search({});`,
    [source],
  );
}
