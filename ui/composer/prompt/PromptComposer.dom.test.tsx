import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { UpstreamInput } from '../../canvas-model/nodeInputs';
import type { CanvasNode, NodeMetadata } from '../../canvas-model/types';
import { PromptComposer, type PromptComposerProps } from './PromptComposer';
import { caretAtEnd, key, type } from './testEditor';

const node = (id: string, type: string, metadata: NodeMetadata = {}): CanvasNode => ({ id, type, title: id, position: { x: 0, y: 0 }, width: 100, height: 100, metadata });
const inputs: UpstreamInput[] = [
  { nodeId: 'img', type: 'image', title: 'Sunset', image: { id: 'img', name: 'a.png', type: 'image/png', dataUrl: 'data:image/png;base64,AA' } },
  { nodeId: 'txt', type: 'text', title: '<b>Brief</b>', text: 'Noir' },
];

function setup(over: Partial<PromptComposerProps> = {}) {
  const props: PromptComposerProps = {
    nodeId: 'cfg',
    nodes: [node('cfg', 'config')],
    value: '',
    inputs,
    onChange: vi.fn(),
    onClose: vi.fn(),
    onDisconnectReference: vi.fn(),
    onStartReferenceSelection: vi.fn(),
    ...over,
  };
  const view = render(<PromptComposer {...props} />);
  return { props, view, editor: () => screen.getByRole('textbox') };
}

// The first render of the widget set is slow on a loaded machine.
describe('PromptComposer', { timeout: 20000 }, () => {
  it('shows its header, note-free body and placeholder', () => {
    setup();
    expect(screen.getByRole('heading', { level: 3 }).textContent).toBe('组装提示词');
    expect(screen.getByText('输入提示词，按 @ 引用连接的图片、文本或组')).toBeInTheDocument();
    expect(document.querySelector('[data-composer-note]')).toBeNull();
  });

  it.each<[NodeMetadata, string | null]>([
    [{ generationMode: 'video', model: 'ch::minimax_h3', videoReferenceMode: 'first-last' }, '首尾帧：按顺序添加两张图片，第 1 张是首帧，第 2 张是尾帧。'],
    [{ generationMode: 'video', model: 'ch::minimax_h3' }, '文生视频无需图片；参考图模式可添加 1-9 张图片。'],
    [{ generationMode: 'image', model: 'ch::minimax_h3' }, null],
  ])('H3 note for %j', (metadata, note) => {
    setup({ nodes: [node('cfg', 'config', metadata)] });
    expect(document.querySelector('[data-composer-note]')?.textContent ?? null).toBe(note);
  });

  it('types the stored form with chips and line breaks', () => {
    const { props, editor } = setup();
    act(() => {
      editor().focus();
      caretAtEnd(editor());
      type(editor(), 'match @');
      key(editor(), { key: 'Enter' });
      editor().dispatchEvent(new InputEvent('beforeinput', { bubbles: true, cancelable: true, inputType: 'insertParagraph' }));
      type(editor(), 'in the style of @');
    });
    const row = screen.getByText('文本1');
    // A markup title stays text in the menu row.
    expect(screen.getByText('Noir')).toBeInTheDocument();
    act(() => {
      fireEvent.mouseDown(row);
    });
    expect(props.onChange).toHaveBeenLastCalledWith('match @[node:img] \nin the style of @[node:txt] ');
  });

  it('drops a token of a node that is not an input after the next edit', () => {
    const { props, editor } = setup({ value: 'a @[node:gone] b' });
    expect(editor().querySelector('[data-reference-node-id]')).toBeNull();
    act(() => {
      editor().focus();
      caretAtEnd(editor());
      type(editor(), '!');
    });
    expect(props.onChange).toHaveBeenLastCalledWith('a  b!');
  });

  it('drops the chip of an input disconnected while it has focus, from the editor and the stored text', () => {
    const { props, view, editor } = setup({ value: 'use @[node:txt] and @[node:img]' });
    act(() => editor().focus());
    view.rerender(<PromptComposer {...props} inputs={inputs.filter((i) => i.nodeId !== 'txt')} />);
    expect(editor().querySelector('[data-reference-node-id="txt"]')).toBeNull();
    expect(editor().querySelector('[data-reference-node-id="img"]')).not.toBeNull();
    expect(props.onChange).toHaveBeenLastCalledWith('use  and @[node:img]');
    act(() => {
      caretAtEnd(editor());
      type(editor(), '!');
    });
    expect(props.onChange).toHaveBeenLastCalledWith('use  and @[node:img]!');
  });

  it('is not rebuilt while it has focus', () => {
    const { props, view, editor } = setup({ value: 'one' });
    act(() => editor().focus());
    view.rerender(<PromptComposer {...props} value="two" />);
    expect(editor().textContent).toBe('one');
    act(() => editor().blur());
    view.rerender(<PromptComposer {...props} value="three" />);
    expect(editor().textContent).toBe('three');
  });

  it('closes from its header', () => {
    const { props } = setup();
    fireEvent.click(screen.getByRole('button', { name: '关闭' }));
    expect(props.onClose).toHaveBeenCalled();
  });
});
