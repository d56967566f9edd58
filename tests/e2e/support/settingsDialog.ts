// Driving the settings dialog as a user does: real presses on drawn elements, typing, Escape.
import type { AppDriver } from '../app';
import { chord, clickAt, gestureUntil, Keys, rectOf, typeText } from './canvas';

export const settingsDialog = '[data-settings-dialog]';
export const settingsButton = (scope: string) => `${scope} button[aria-label="Settings"], ${scope} button[aria-label="配置"]`;
export const headerSettingsButton = settingsButton('[data-testid="header-actions"]');
export const settingsTab = (key: string) => `${settingsDialog} .ant-tabs-tab[data-node-key="${key}"] [role="tab"]`;
export const dialogKeys = { Delete: '\uE017', Tab: '\uE004', Escape: '\uE00C', Backspace: '\uE003' };

export const exists = (app: AppDriver, css: string) => app.session.execute<boolean>('return !!document.querySelector(arguments[0]);', [css]);

/** A real click on the element's centre, once it is there. */
export async function clickElement(app: AppDriver, css: string) {
  await app.session.waitFor(() => exists(app, css), { what: css });
  await app.session.execute(`document.querySelector(arguments[0]).scrollIntoView({ block: 'nearest' }); return true;`, [css]);
  const r = await rectOf(app, css);
  await clickAt(app, r.x + r.width / 2, r.y + r.height / 2);
}

/** No modal of the widget set is still zooming in or out: a press lands where it is drawn. */
export const modalsSettled = (app: AppDriver) =>
  app.session.waitFor(() => app.session.execute<boolean>(`return !document.querySelector('.ant-modal[class*="ant-zoom-"]');`), { what: 'the dialog to settle' });

export async function waitForDialog(app: AppDriver, tabKey: string) {
  await app.session.waitFor(() => exists(app, `${settingsDialog} .ant-tabs-tab-active[data-node-key="${tabKey}"]`), { what: `the dialog on ${tabKey}` });
  await modalsSettled(app);
}

export async function closeDialog(app: AppDriver) {
  await chord(app, [dialogKeys.Escape]);
  await app.session.waitFor(
    () => app.session.execute<boolean>(`return [...document.querySelectorAll('.ant-modal-wrap')].every((w) => getComputedStyle(w).display === 'none');`),
    { what: 'the dialog to close' },
  );
}

/** Clicks a field, replaces its text by typing, and leaves the focus in it. */
export async function typeInto(app: AppDriver, css: string, text: string) {
  // Typed only once the field has the focus: a press aimed at a box that moved just then lands
  // elsewhere, and the keys would go there.
  const focused = () => app.session.execute<boolean>('const el = document.querySelector(arguments[0]); return !!el && (el === document.activeElement || el.contains(document.activeElement));', [css]);
  await gestureUntil(app, () => clickElement(app, css), focused, `the focus in ${css}`);
  await chord(app, [Keys.Ctrl, 'a']);
  await chord(app, [dialogKeys.Backspace]);
  if (text) await typeText(app, text);
}
