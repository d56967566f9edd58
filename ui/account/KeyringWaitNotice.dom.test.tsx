import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { KEYRING_WAIT_NOTICE_MS, resetCredentialNoticeForTests, SESSION_SECRET, writeSecret } from '../shell/secrets';
import { KeyringWaitNotice } from './KeyringWaitNotice';

describe('the keyring wait notice', () => {
  let invoke: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    vi.useFakeTimers();
    resetCredentialNoticeForTests();
    // The keyring never answers; a call that does not wait for it answers at once.
    invoke = vi.fn((_cmd: string, args: { memoryOnly?: boolean }) => (args.memoryOnly ? Promise.resolve({ persistent: false }) : new Promise(() => {})));
    Object.assign(window, {
      __VELMORA_BRIDGE__: { invoke, transformCallback: () => 1, unregisterCallback: () => {}, metadata: { currentWindow: { label: 'main' } } },
      __VELMORA_SHELL__: true,
    });
  });
  afterEach(() => vi.useRealTimers());

  it('says the keyring may be asking for a password and lets the sign-in go on unsaved', async () => {
    render(<KeyringWaitNotice />);
    let saved = false;
    void writeSecret(SESSION_SECRET, '{"accessToken":"a"}').then(() => (saved = true));
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(screen.queryByTestId('keyring-wait')).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(KEYRING_WAIT_NOTICE_MS));
    expect(screen.getByTestId('keyring-wait').textContent).toContain('正在等待系统密钥环，它可能正在另一个窗口中请求密码。');

    fireEvent.click(screen.getByText('不保存登录，继续'));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(saved).toBe(true);
    expect(screen.queryByTestId('keyring-wait')).toBeNull();
  });
});
