// Pages outside the app open only at web addresses: in the shell through the opener command,
// in a plain browser in a new window without opener or referrer.
import { afterEach, describe, expect, it, vi } from 'vitest';

import { openExternalPage } from './opener';

// Only the parts of the host's globals that opening a page uses.
const w = window as unknown as { __VELMORA_SHELL__?: boolean; __VELMORA_BRIDGE__?: { invoke: (cmd: string, args: unknown) => Promise<unknown> } };

afterEach(() => {
  delete w.__VELMORA_SHELL__;
  delete w.__VELMORA_BRIDGE__;
  vi.restoreAllMocks();
});

describe('openExternalPage', () => {
  it.each(['javascript:alert(1)', 'file:///etc/passwd', 'velmora://localhost/index.html', 'not a url', ''])('refuses %j in and out of the shell', async (url) => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    const invoke = vi.fn(() => Promise.resolve());
    await expect(openExternalPage(url)).rejects.toThrow();
    w.__VELMORA_SHELL__ = true;
    w.__VELMORA_BRIDGE__ = { invoke };
    await expect(openExternalPage(url)).rejects.toThrow();
    expect(open).not.toHaveBeenCalled();
    expect(invoke).not.toHaveBeenCalled();
  });

  it('hands a web address to the opener inside the shell, and to a bare new window outside it', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await openExternalPage('https://docs.example.com/a b');
    expect(open).toHaveBeenCalledWith('https://docs.example.com/a%20b', '_blank', 'noopener,noreferrer');
    const invoke = vi.fn(() => Promise.resolve());
    w.__VELMORA_SHELL__ = true;
    w.__VELMORA_BRIDGE__ = { invoke };
    await openExternalPage('https://docs.example.com/x');
    expect(invoke).toHaveBeenCalledWith('plugin:opener|open_url', { url: 'https://docs.example.com/x' }, undefined);
    expect(open).toHaveBeenCalledTimes(1);
  });
});
