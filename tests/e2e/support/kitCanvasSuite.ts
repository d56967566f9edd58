// The set-up shared by suites that run generations on the canvas against the test-server kit:
// one kit with the OpenAI module, one signed-in window on "/canvas" with the side panel closed
// (their screen points assume the whole width), and a clean kit and session after each case.
import { afterAll, afterEach, beforeAll } from 'vitest';

import { startKit, type Kit } from '../../server-kit';
import { OpenAiService } from '../../server-kit/modules/openai';
import { AppDriver } from '../app';
import { withoutSidePanel } from './canvas';

export interface KitCanvasSuite {
  kit: Kit;
  app: AppDriver;
  /** The account's gateway on the kit. */
  gateway: string;
  openai: OpenAiService;
}

/** Registers the suite's hooks; the fields are filled once its `beforeAll` has run. */
export function kitCanvasSuite(): KitCanvasSuite {
  const suite = { openai: new OpenAiService() } as KitCanvasSuite;
  beforeAll(async () => {
    suite.kit = await startKit({ origins: 2, modules: [suite.openai] });
    suite.app = await AppDriver.launch({ signedIn: { kit: suite.kit } });
    suite.gateway = suite.kit.url(suite.app.account!.gatewayPath);
    await suite.app.open('/canvas');
    await withoutSidePanel(suite.app);
  });
  afterEach(async () => {
    // A case that made the page ask for settings leaves the next one a window without the dialog.
    await suite.app.session.execute(
      `window.__velmoraE2E.themeStore?.getState().setTheme('light'); window.__velmoraE2E.aiConfigStore?.getState().setConfigDialogOpen(false); return true;`,
    );
    suite.kit.reset();
    suite.openai.calls.length = 0;
    // The kit's reset forgets the account's sessions.
    await suite.app.session.evalAsync('await window.__velmoraE2E.sessionStore.getState().logout(); return null;');
    await suite.app.signIn();
  });
  afterAll(async () => {
    await suite.app?.close();
    await suite.kit?.close();
  });
  return suite;
}
