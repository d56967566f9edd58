import { render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

import { defaultAiConfig } from '../../ai/defaults';
import { testChannel } from '../../ai/testChannels';
import type { AiConfig } from '../../ai/types';
import type { InputSummary } from '../../canvas-model/nodeInputs';
import type { CanvasNode, NodeMetadata } from '../../canvas-model/types';
import { ConfigNodeBody, type ConfigNodeBodyProps } from './ConfigNodeBody';

const config: AiConfig = { ...defaultAiConfig(), channels: [testChannel('a', 'Main', [['gpt-image-2', 'image']])], imageModel: 'a::gpt-image-2' };
const noInputs: InputSummary = { textCount: 0, imageCount: 0, videoCount: 0, audioCount: 0 };
const node = (metadata: NodeMetadata): CanvasNode => ({ id: 'c1', type: 'config', title: 'Config', position: { x: 0, y: 0 }, width: 420, height: 360, metadata: { generationMode: 'image', model: 'a::gpt-image-2', ...metadata } });

// The body skips renders while only the composer text changes; whether there is one still counts.
describe('ConfigNodeBody while the composer text is typed', { timeout: 20000 }, () => {
  it('follows the text from blank to written and back', () => {
    const props: ConfigNodeBodyProps = { node: node({ composerContent: '' }), isRunning: false, inputSummary: noInputs, config, onConfigChange: vi.fn(), onGenerate: vi.fn(), onStop: vi.fn(), onComposerToggle: vi.fn() };
    const view = render(<ConfigNodeBody {...props} />);
    const button = () => view.container.querySelector('[data-config-generate]') as HTMLButtonElement;
    expect(button().disabled).toBe(true);
    for (const [text, disabled] of [['a', false], ['a cat', false], ['  ', true], ['', true], ['x', false]] as const) {
      view.rerender(<ConfigNodeBody {...props} node={node({ composerContent: text })} />);
      expect(button().disabled, JSON.stringify(text)).toBe(disabled);
    }
    // Anything besides the text renders it.
    view.rerender(<ConfigNodeBody {...props} node={node({ composerContent: 'x', status: 'error', errorDetails: 'quota used up' })} />);
    expect(screen.getByText('quota used up')).toBeTruthy();
  });
});
