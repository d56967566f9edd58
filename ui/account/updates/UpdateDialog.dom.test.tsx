import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setLanguage } from '../../app/i18n';
import { channelIdOf, installFakeBridge } from '../../test-setup/fakeBridge';
import { UpdateDialog } from './UpdateDialog';
import { downloadPercent } from './UpdateDialogView';
import { resetUpdaterForTests, useUpdaterStore } from './updaterStore';

describe('downloadPercent', () => {
  it.each([
    [0, 0, 0],
    [500, 0, 0],
    [1, 3, 33],
    [2, 3, 67],
    [400, 300, 100],
  ])('%d of %d → %d', (got, total, percent) => expect(downloadPercent(got, total)).toBe(percent));
});

describe('the update dialog', () => {
  let installChannel = 0;
  let fake: ReturnType<typeof installFakeBridge>;
  beforeEach(() => {
    setLanguage('en-US');
    resetUpdaterForTests();
    fake = installFakeBridge((cmd, args) => {
      if (cmd === 'plugin:updater|check') return { rid: 5, currentVersion: '0.1.3', version: '0.2.0', body: '', rawJson: {} };
      if (cmd === 'plugin:updater|download_and_install') {
        installChannel = channelIdOf(args.onEvent);
        return new Promise(() => {});
      }
      return null;
    });
  });
  afterEach(() => {
    vi.useRealTimers();
    setLanguage('zh-CN');
  });

  it('checks silently 3 s after mounting and opens by itself on an offer, with the no-notes text', async () => {
    vi.useFakeTimers();
    render(<UpdateDialog />);
    await act(() => vi.advanceTimersByTimeAsync(2900));
    expect(fake.calls).toHaveLength(0);
    await act(() => vi.advanceTimersByTimeAsync(200));
    vi.useRealTimers();
    expect(fake.calls[0][0]).toBe('plugin:updater|check');
    expect(await screen.findByText('A new version is ready')).toBeTruthy();
    expect(screen.getByText('Improvements and bug fixes')).toBeTruthy();
    expect(screen.getByText('0.2.0')).toBeTruthy();
  });

  it('while downloading it shows the received size only, and Escape does not close it', async () => {
    await act(() => useUpdaterStore.getState().checkForUpdates(false));
    render(<UpdateDialog />);
    fireEvent.click(await screen.findByText('Update now'));
    await act(async () => {
      fake.send(installChannel, { index: 0, message: { event: 'Started', data: {} } });
      fake.send(installChannel, { index: 1, message: { event: 'Progress', data: { chunkLength: 2048 } } });
    });
    const bytes = await screen.findByText('2 KB');
    expect(bytes.textContent).toBe('2 KB');
    expect(document.querySelector('.ant-progress-bg')?.getAttribute('style') ?? '').toMatch(/width: 0%/);
    expect(document.querySelector('.ant-modal-close')).toBeNull();
    fireEvent.keyDown(document.querySelector('.ant-modal-wrap') as Element, { key: 'Escape', code: 'Escape', keyCode: 27 });
    expect(useUpdaterStore.getState().open).toBe(true);
    await act(async () => fake.send(installChannel, { index: 2, message: { event: 'Finished' } }));
    expect(await screen.findByText('Installing. Velmora Canvas will restart automatically...')).toBeTruthy();
  });
});
