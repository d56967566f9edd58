// The page's own wiring: its command on the bus, its seven-image strip and its start-up.
import 'fake-indexeddb/auto';

import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { App as AntdApp } from 'antd';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { useAiConfigStore } from '../../ai/aiConfigStore';
import { t } from '../../app/i18n';
import { pngBytes } from '../../canvas-model/media/testProbes';
import { useTaskBusStore } from '../../extensions/taskBusStore';
import { VideoStudioPage } from './VideoStudioPage';
import { videoStudioRuns } from './videoStudioRuns';

// jsdom's files cannot go through the real image store; the strip only needs what it reports.
vi.mock('../../canvas-model/media/imageStore', async (original) => {
  let n = 0;
  return {
    ...(await original<typeof import('../../canvas-model/media/imageStore')>()),
    uploadImage: async (source: Blob) => {
      n += 1;
      return { url: `blob:ref-${n}`, storageKey: `image:ref-${n}`, bytes: source.size, mimeType: source.type, width: 1, height: 1 };
    },
  };
});

beforeAll(() => {
  let n = 0;
  URL.createObjectURL ??= () => `blob:test/${(n += 1)}`;
  URL.revokeObjectURL ??= () => {};
});

afterEach(() => {
  videoStudioRuns.setState({ creating: false, polling: [], slot: null, runStart: null });
  useTaskBusStore.setState({ videoCommand: null, tasks: [] });
  useAiConfigStore.setState({ isConfigOpen: false, shouldPromptContinue: false });
});

const renderPage = () =>
  render(
    <AntdApp>
      <MemoryRouter>
        <VideoStudioPage />
      </MemoryRouter>
    </AntdApp>,
  );

const promptBox = () => screen.getByTestId('studio-prompt') as HTMLTextAreaElement;

describe('Video Studio and the command bus', () => {
  it('a run command while busy fails its task and still replaces the prompt; the same nonce is taken once', async () => {
    renderPage();
    act(() => videoStudioRuns.setState({ creating: true }));
    let taskId: string | undefined;
    let handled = useTaskBusStore.getState().videoCommand;
    act(() => {
      taskId = useTaskBusStore.getState().dispatchVideo({ prompt: 'from the agent', run: true });
      handled = useTaskBusStore.getState().videoCommand;
    });
    await waitFor(() => expect(promptBox().value).toBe('from the agent'));
    expect(useTaskBusStore.getState().tasks.find((task) => task.id === taskId)).toMatchObject({ status: 'failed', error: t('videoWorkbench.busy') });
    expect(useTaskBusStore.getState().videoCommand).toBeNull();
    fireEvent.change(promptBox(), { target: { value: 'typed by hand' } });
    // The same command offered again is not taken a second time.
    act(() => useTaskBusStore.setState({ videoCommand: { ...handled!, run: false } }));
    expect(promptBox().value).toBe('typed by hand');
  });

  it('a run command with the configuration not ready fails its task with the invalid-parameters text and opens the settings with the continue prompt', async () => {
    useAiConfigStore.setState((s) => ({ config: { ...s.config, channels: [], videoModel: '' } }));
    renderPage();
    let taskId: string | undefined;
    act(() => {
      taskId = useTaskBusStore.getState().dispatchVideo({ prompt: 'a storm at sea', run: true });
    });
    await waitFor(() => expect(useTaskBusStore.getState().tasks.find((task) => task.id === taskId)?.status).toBe('failed'));
    expect(useTaskBusStore.getState().tasks[0]!.error).toBe(t('videoWorkbench.invalidParams'));
    expect(useAiConfigStore.getState()).toMatchObject({ isConfigOpen: true, shouldPromptContinue: true });
    expect(promptBox().value).toBe('a storm at sea');
  });
});

describe('the strip of reference images', () => {
  it('takes the first seven of eight chosen images and shows their positions', async () => {
    renderPage();
    const files = Array.from({ length: 8 }, (_, i) => new File([pngBytes], `frame-${i + 1}.png`, { type: 'image/png' }));
    fireEvent.change(screen.getByTestId('reference-file-input'), { target: { files } });
    await waitFor(() => expect(screen.getAllByTestId('reference-item')).toHaveLength(7));
    expect(screen.getAllByTestId('reference-item').map((item) => item.querySelector('figcaption')?.textContent)).toEqual(['1', '2', '3', '4', '5', '6', '7']);
  });

  it('shows the empty text with no references and the empty results text with no run', () => {
    renderPage();
    expect(screen.getByTestId('reference-empty').textContent).toBe(t('videoWorkbench.noImages'));
    expect(screen.getByTestId('results-empty').textContent).toBe(t('videoWorkbench.empty'));
  });
});

describe('showing the page while runs of an earlier visit go on', () => {
  it('shows busy, one pending cell and a disabled Generate', () => {
    act(() => videoStudioRuns.setState({ polling: ['earlier'], slot: null, runStart: performance.now() }));
    renderPage();
    expect(screen.getAllByTestId('pending-cell')).toHaveLength(1);
    expect(screen.getByTestId('waiting-tag')).toBeTruthy();
    expect((screen.getByTestId('studio-generate') as HTMLButtonElement).disabled).toBe(true);
  });
});
