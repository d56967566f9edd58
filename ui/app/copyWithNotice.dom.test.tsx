// The copy notice follows the outcome: the asynchronous clipboard, else the copy command, else a failure text.
import { afterEach, describe, expect, it, vi } from 'vitest';

import { copyWithNotice } from './copyWithNotice';
import { i18n } from './i18n';

afterEach(() => vi.restoreAllMocks());

describe('copyWithNotice', () => {
  it.each<[string, 'ok' | 'fails' | 'none', boolean, boolean, string | null, string | null]>([
    ['the asynchronous clipboard', 'ok', false, true, 'Done', null],
    ['the copy command when the clipboard refuses', 'fails', true, true, 'Done', null],
    ['the copy command without a clipboard', 'none', true, true, 'Done', null],
    ['both failing', 'fails', false, false, null, i18n.t('common.copyFailed')],
  ])('%s', async (_, clipboard, command, expected, success, error) => {
    const writeText = vi.fn(() => (clipboard === 'ok' ? Promise.resolve() : Promise.reject(new Error('denied'))));
    Object.defineProperty(navigator, 'clipboard', { value: clipboard === 'none' ? undefined : { writeText }, configurable: true });
    const exec = vi.fn(() => command);
    Object.defineProperty(document, 'execCommand', { value: exec, configurable: true });
    const notify = { success: vi.fn(), error: vi.fn() };
    expect(await copyWithNotice('hello', 'Done', notify)).toBe(expected);
    expect(notify.success.mock.calls.map((c) => c[0])[0] ?? null).toBe(success);
    expect(notify.error.mock.calls.map((c) => c[0])[0] ?? null).toBe(error);
    if (clipboard !== 'ok') expect(exec).toHaveBeenCalledWith('copy');
    else expect(exec).not.toHaveBeenCalled();
    // The hidden text area goes again.
    expect(document.querySelector('textarea')).toBeNull();
  });
});
