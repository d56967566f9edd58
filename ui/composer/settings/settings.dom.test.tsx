import { act, fireEvent, render, screen } from '@testing-library/react';
import { cloneElement, useState, type ReactElement } from 'react';
import { describe, expect, it, vi } from 'vitest';

import { defaultAiConfig } from '../../ai/defaults';
import type { AiConfig } from '../../ai/types';
import { ModelPicker } from '../pickers/ModelPicker';
import { AudioSettingsPanel } from './AudioSettingsPanel';
import type { SettingsFormProps } from './formTypes';
import { ImageSettingsPanel } from './ImageSettingsPanel';
import { placeSettingsPopover } from './popoverPlacement';
import { audioSettingsLabel, ImageSettingsButton, imageSettingsLabel, videoSettingsLabel } from './settingsButtons';
import { VideoSettingsPanel } from './VideoSettingsPanel';

const config = (patch: Partial<AiConfig> = {}): AiConfig => ({ ...defaultAiConfig(), ...patch });

/**
 * Renders a form over a host that stores each change and gives the form the config back as a
 * node's host does: an empty stored value shows the global one.
 */
function storingHost(form: ReactElement<SettingsFormProps>, global: Partial<AiConfig> = {}): () => AiConfig {
  const ref: { current: AiConfig } = { current: form.props.config };
  const shown = (c: AiConfig) => ({ ...c, ...Object.fromEntries(Object.entries(global).filter(([k]) => c[k as keyof AiConfig] === '')) });
  function Host() {
    const [value, setValue] = useState(ref.current);
    ref.current = value;
    return cloneElement(form, { config: shown(value), onConfigChange: (key: string, v: string) => setValue((c) => ({ ...c, [key]: v })) });
  }
  render(<Host />);
  return () => ref.current;
}

function placeButton(button: HTMLElement, r: { left: number; top: number; width: number; height: number }) {
  button.getBoundingClientRect = () => ({ ...r, right: r.left + r.width, bottom: r.top + r.height, x: r.left, y: r.top, toJSON: () => r }) as DOMRect;
}

describe('popover placement', () => {
  const view = { width: 1000, height: 800 };
  it.each([
    { name: 'topLeft near the right edge clamps to width − 356 − 12', rect: { left: 900, right: 990, top: 600, bottom: 632 }, placement: 'topLeft' as const, left: 632 },
    { name: 'topRight near the left edge clamps to 12', rect: { left: 10, right: 100, top: 600, bottom: 632 }, placement: 'topRight' as const, left: 12 },
    { name: 'topRight aligns its right edge', rect: { left: 500, right: 700, top: 600, bottom: 632 }, placement: 'topRight' as const, left: 344 },
  ])('$name', ({ rect, placement, left }) => {
    const p = placeSettingsPopover(rect, placement, view, 500);
    expect(p.left).toBe(left);
    expect(p).toMatchObject({ below: false, bottom: 800 - 600 + 8, maxHeight: 576 });
  });

  it('opens below a button near the window top when the form does not fit above', () => {
    const p = placeSettingsPopover({ left: 100, right: 248, top: 90, bottom: 122 }, 'topLeft', view, 600);
    expect(p).toMatchObject({ below: true, top: 130, maxHeight: 800 - 122 - 20 });
  });

  it('a short form stays above even near the top, never past the top edge', () => {
    const p = placeSettingsPopover({ left: 100, right: 248, top: 200, bottom: 232 }, 'topLeft', view, 150);
    expect(p.below).toBe(false);
    expect(p.maxHeight).toBe(200 - 20);
  });
});

describe('button labels', () => {
  it.each([
    { name: 'image: a stored 40 clamps to 15', label: imageSettingsLabel(config({ quality: 'high', size: '3840x2160', count: '40' })), want: '高 · 16:9(4k) · 15 张' },
    { name: 'image: a count of 0 shows 1', label: imageSettingsLabel(config({ quality: '', size: '', count: '0' })), want: '自动 · auto · 1 张' },
    { name: 'video on H3', label: videoSettingsLabel(config({ model: 'x::minimax_h3', vquality: '720', size: '3:4', videoSeconds: '' })), want: '768p · 竖屏 · 6s' },
    { name: 'audio: unreadable values show through the normalisers', label: audioSettingsLabel(config({ audioVoice: 'robot', audioFormat: 'ogg', audioSpeed: 'x' })), want: 'Alloy · MP3 · 1x' },
  ])('$name', ({ label, want }) => expect(label).toBe(want));
});

describe('settings forms', () => {
  it.each([
    { align: true, want: '1008x1024' },
    { align: false, want: '1000x1024' },
  ])('width 1000 on a 1:1 size (align $align) sends $want on blur', ({ align, want }) => {
    const change = vi.fn();
    render(<ImageSettingsPanel config={config({ size: '1:1' })} onConfigChange={change} />);
    if (!align) fireEvent.click(document.querySelector('[data-align-switch]')!);
    const width = screen.getByLabelText('W');
    fireEvent.change(width, { target: { value: '1000' } });
    expect(change).not.toHaveBeenCalled();
    fireEvent.blur(width);
    expect(change).toHaveBeenCalledWith('size', want);
  });

  it('Enter commits a size field', () => {
    const change = vi.fn();
    render(<ImageSettingsPanel config={config({ size: '1024x1024' })} onConfigChange={change} />);
    const height = screen.getByLabelText('H');
    fireEvent.change(height, { target: { value: '700' } });
    fireEvent.keyDown(height, { key: 'Enter' });
    expect(change).toHaveBeenCalledWith('size', '1024x704');
  });

  it('speed: the field shows what is typed, sends it raw, and normalises on blur', () => {
    const stored = storingHost(<AudioSettingsPanel config={config({ audioSpeed: '1' })} onConfigChange={() => {}} />, { audioSpeed: '1.25' });
    const field = document.querySelector<HTMLInputElement>('[data-speed-field]')!;
    act(() => field.focus());
    fireEvent.change(field, { target: { value: '' } });
    // An emptied field stays empty while typing goes on, so a 2 typed next is a 2.
    expect(field.value).toBe('');
    fireEvent.change(field, { target: { value: '2' } });
    expect(field.value).toBe('2');
    expect(stored()).toMatchObject({ audioSpeed: '2' });
    fireEvent.change(field, { target: { value: '5' } });
    expect(stored()).toMatchObject({ audioSpeed: '5' });
    fireEvent.blur(field);
    expect(stored()).toMatchObject({ audioSpeed: '4' });
    expect(field.value).toBe('4');
    act(() => field.focus());
    fireEvent.change(field, { target: { value: '0.333' } });
    fireEvent.blur(field);
    expect(stored()).toMatchObject({ audioSpeed: '0.33' });
    act(() => field.focus());
    fireEvent.change(field, { target: { value: '' } });
    fireEvent.blur(field);
    expect(stored()).toMatchObject({ audioSpeed: '0.25' });
    expect(field.value).toBe('0.25');
  });

  it.each(['16:9', '1024x1024', 'auto'])('focusing and leaving the size fields of %s stores nothing', (size) => {
    const change = vi.fn();
    render(<ImageSettingsPanel config={config({ size })} onConfigChange={change} />);
    for (const field of [screen.getByLabelText('W'), screen.getByLabelText('H')]) {
      act(() => field.focus());
      fireEvent.blur(field);
      fireEvent.keyDown(field, { key: 'Enter' });
    }
    expect(change).not.toHaveBeenCalled();
  });

  it('an image ratio of 3:4 shows 720 × 1280 in the video form', () => {
    render(<VideoSettingsPanel config={config({ model: 'default::seedance-2.0', size: '3:4' })} onConfigChange={() => {}} />);
    expect(screen.getByLabelText('W')).toHaveValue('720');
    expect(screen.getByLabelText('H')).toHaveValue('1280');
  });

  it('an outside press commits the focused field before the popover closes', () => {
    const change = vi.fn();
    const open = vi.fn();
    render(
      <div>
        <button type="button">elsewhere</button>
        <ImageSettingsButton config={config({ size: '1:1' })} onConfigChange={change} onOpenChange={open} />
      </div>,
    );
    const button = document.querySelector<HTMLElement>('[data-settings-button="image"]')!;
    placeButton(button, { left: 900, top: 700, width: 148, height: 32 });
    fireEvent.click(button);
    expect(open).toHaveBeenLastCalledWith(true);
    const width = screen.getByLabelText('W');
    act(() => width.focus());
    fireEvent.change(width, { target: { value: '1000' } });
    const order: string[] = [];
    change.mockImplementation(() => order.push(document.querySelector('[data-settings-popover]') ? 'commit while open' : 'commit after close'));
    fireEvent.pointerDown(screen.getByText('elsewhere'));
    expect(order).toEqual(['commit while open']);
    expect(change).toHaveBeenCalledWith('size', '1008x1024');
    expect(document.querySelector('[data-settings-popover]')).toBeNull();
    expect(open).toHaveBeenLastCalledWith(false);
  });

  it('the popover is clamped at both window edges and flips below near the top', () => {
    window.innerWidth = 1000;
    window.innerHeight = 800;
    const { unmount } = render(<ImageSettingsButton config={config()} onConfigChange={() => {}} placement="topLeft" />);
    const button = document.querySelector<HTMLElement>('[data-settings-button="image"]')!;
    placeButton(button, { left: 950, top: 700, width: 40, height: 32 });
    fireEvent.click(button);
    let pop = document.querySelector<HTMLElement>('[data-settings-popover]')!;
    expect(pop.style.left).toBe('632px');
    expect(pop.dataset.placement).toBe('above');
    fireEvent.click(button);
    placeButton(button, { left: 0, top: 700, width: 40, height: 32 });
    fireEvent.click(button);
    pop = document.querySelector<HTMLElement>('[data-settings-popover]')!;
    expect(pop.style.left).toBe('12px');
    fireEvent.click(button);
    unmount();
    render(<ImageSettingsButton config={config()} onConfigChange={() => {}} />);
    const top = document.querySelector<HTMLElement>('[data-settings-button="image"]')!;
    placeButton(top, { left: 100, top: 60, width: 148, height: 32 });
    // jsdom lays nothing out: give the form a height that cannot fit above.
    const scroll = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'scrollHeight');
    Object.defineProperty(HTMLElement.prototype, 'scrollHeight', { configurable: true, get: () => 640 });
    try {
      fireEvent.click(top);
      pop = document.querySelector<HTMLElement>('[data-settings-popover]')!;
      expect(pop.dataset.placement).toBe('below');
      expect(pop.style.top).toBe('100px');
    } finally {
      if (scroll) Object.defineProperty(HTMLElement.prototype, 'scrollHeight', scroll);
    }
  });
});

describe('model pickers', () => {
  it('opening a second picker closes the first', () => {
    render(
      <div>
        <ModelPicker config={config()} value="default::gpt-image-2" capability="image" onChange={() => {}} />
        <ModelPicker config={config()} value="default::gpt-5.5" capability="text" onChange={() => {}} />
      </div>,
    );
    fireEvent.click(document.querySelector('[data-model-picker="image"]')!);
    expect(document.querySelector('[data-select-content="model-image"]')).not.toBeNull();
    fireEvent.click(document.querySelector('[data-model-picker="text"]')!);
    expect(document.querySelector('[data-select-content="model-text"]')).not.toBeNull();
    const image = document.querySelector('[data-select-content="model-image"]');
    expect(image === null || image.closest('.ant-dropdown-hidden') !== null).toBe(true);
  });

  it('a capability without models shows the empty row and asks for the settings', () => {
    const missing = vi.fn();
    const cfg = config();
    const noAudio = { ...cfg, channels: cfg.channels.map((c) => ({ ...c, models: c.models.filter((m) => m.capability !== 'audio') })) };
    render(<ModelPicker config={noAudio} value="" capability="audio" onChange={() => {}} onMissingConfig={missing} />);
    fireEvent.click(document.querySelector('[data-model-picker="audio"]')!);
    expect(missing).toHaveBeenCalledTimes(1);
    expect(document.querySelector('[data-model-picker-empty]')).toHaveTextContent('请先在渠道里为音频指定模型');
    expect(document.querySelector('[data-model-picker="audio"]')).toHaveTextContent('选择模型');
  });
});
