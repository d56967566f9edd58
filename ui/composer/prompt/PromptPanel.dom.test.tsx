import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { NodeReference } from '../../canvas-model/nodeReferences';
import type { CanvasNode, NodeMetadata } from '../../canvas-model/types';
import { PromptPanel, type PromptPanelProps, type RunningNodeSource } from './PromptPanel';
import { caretAtEnd, key, type } from './testEditor';

const node = (id: string, type: string, metadata: NodeMetadata = {}): CanvasNode => ({ id, type, title: id, position: { x: 0, y: 0 }, width: 100, height: 100, metadata });
const refs: NodeReference[] = [{ id: 'src', nodeId: 'src', kind: 'image', label: '图片1', title: 'Sunset', active: true }];

function setup(over: Partial<PromptPanelProps> = {}) {
  const props: PromptPanelProps = {
    node: node('n1', 'text', { prompt: 'hello' }),
    nodes: [],
    onPromptChange: vi.fn(),
    onConfigChange: vi.fn(),
    onGenerate: vi.fn(),
    onStop: vi.fn(),
    onDisconnectReference: vi.fn(),
    onStartReferenceSelection: vi.fn(),
    ...over,
  };
  const view = render(<PromptPanel {...props} />);
  const editor = () => screen.getAllByRole('textbox')[0] as HTMLElement;
  return { props, view, editor };
}

// The first render of the widget set is slow on a loaded machine.
describe('PromptPanel', { timeout: 20000 }, () => {
  it('submits the trimmed text on Enter with the mode of the node', () => {
    const { props, editor } = setup();
    expect(editor().textContent).toBe('hello');
    act(() => {
      editor().focus();
      caretAtEnd(editor());
      type(editor(), ' ');
      key(editor(), { key: 'Enter' });
    });
    expect(props.onPromptChange).toHaveBeenLastCalledWith('n1', 'hello ');
    expect(props.onGenerate).toHaveBeenCalledWith('n1', 'text', 'hello');
  });

  it('sends the continue text on a blank submit with connections', () => {
    const source = node('src', 'image', { content: 'data:image/png;base64,AA' });
    const { props } = setup({ node: node('n1', 'image'), nodes: [source], connectedNodes: [source] });
    fireEvent.click(screen.getByRole('button', { name: '生成' }));
    expect(props.onGenerate).toHaveBeenCalledWith('n1', 'image', '请基于上方历史对话和参考内容继续完成下一步。');
    expect(screen.getAllByRole('textbox')[0].getAttribute('aria-placeholder')).toBe('继续对话…');
  });

  it('disables the button and ignores Enter when blank without context', () => {
    const { props, editor } = setup({ node: node('n1', 'video') });
    expect(screen.getByRole('button', { name: '生成' })).toBeDisabled();
    act(() => {
      editor().focus();
      key(editor(), { key: 'Enter' });
    });
    expect(props.onGenerate).not.toHaveBeenCalled();
    expect(editor().getAttribute('aria-placeholder')).toBe('描述要生成的视频内容');
  });

  it('stores edits beside the content once the node has some', () => {
    const { props, editor } = setup({ node: node('n1', 'text', { content: 'body' }) });
    act(() => {
      editor().focus();
      caretAtEnd(editor());
      type(editor(), 'x');
    });
    expect(props.onConfigChange).toHaveBeenCalledWith('n1', { composerContent: 'x' });
    expect(props.onPromptChange).not.toHaveBeenCalled();
  });

  it('keeps its text when the shown node changes elsewhere and resets for another node', () => {
    const { props, view, editor } = setup();
    view.rerender(<PromptPanel {...props} node={node('n1', 'text', { prompt: 'changed elsewhere' })} />);
    expect(editor().textContent).toBe('hello');
    view.rerender(<PromptPanel {...props} node={node('n2', 'text', { prompt: 'other' })} />);
    expect(editor().textContent).toBe('other');
  });

  it('shows label chips for the references and follows the run state itself', () => {
    let running: ReadonlySet<string> = new Set();
    const listeners = new Set<() => void>();
    const source: RunningNodeSource = { subscribe: (l) => (listeners.add(l), () => listeners.delete(l)), getSnapshot: () => running };
    const { props, editor } = setup({ node: node('n1', 'image', { prompt: '像 图片1 一样' }), mentionReferences: refs, runningNode: source });
    expect(editor().querySelector('[data-ref-label="图片1"]')).not.toBeNull();
    act(() => {
      running = new Set(['n1']);
      listeners.forEach((l) => l());
    });
    fireEvent.click(screen.getByRole('button', { name: '停止生成' }));
    expect(props.onStop).toHaveBeenCalledWith('n1');
  });

  it('hands the settings row its mode and a patch path', () => {
    const renderSettings = vi.fn(({ onConfigChange }) => (
      <button type="button" onClick={() => onConfigChange({ model: 'm' })}>
        pick
      </button>
    ));
    const { props } = setup({ node: node('n1', 'audio'), renderSettings });
    expect(renderSettings.mock.calls[0][0].mode).toBe('audio');
    fireEvent.click(screen.getByText('pick'));
    expect(props.onConfigChange).toHaveBeenCalledWith('n1', { model: 'm' });
  });

  it('disconnects a whole group from one of its members and starts selection with "+"', () => {
    const group = node('g', 'group');
    const members = [node('m1', 'image', { groupId: 'g', content: 'data:image/png;base64,AA' }), node('m2', 'text', { groupId: 'g', content: 'hi' })];
    const { props, view } = setup({ nodes: [group, ...members], connectedNodes: [group] });
    const chips = view.container.querySelectorAll('[data-reference-chip]');
    expect([...chips].map((c) => c.getAttribute('data-reference-chip'))).toEqual(['m1', 'm2']);
    fireEvent.click(screen.getAllByRole('button', { name: '断开参考连接' })[1]);
    expect(props.onDisconnectReference).toHaveBeenCalledWith('g', 'n1');
    fireEvent.click(screen.getByRole('button', { name: '从画布选择历史或参考节点' }));
    expect(props.onStartReferenceSelection).toHaveBeenCalledWith('n1');
  });

  it('opens the expanded editor on the same text, without a submit key', async () => {
    const { props } = setup();
    fireEvent.click(screen.getByRole('button', { name: '放大编辑' }));
    const dialog = await screen.findByRole('dialog');
    expect(dialog.textContent).toContain('编辑提示词');
    const big = dialog.querySelector('[role="textbox"]') as HTMLElement;
    expect(big.textContent).toBe('hello');
    act(() => {
      big.focus();
      key(big, { key: 'Enter' });
    });
    expect(props.onGenerate).not.toHaveBeenCalled();
  });

  it('keeps presses and the wheel from the canvas', () => {
    const outer = vi.fn();
    const { view } = setup();
    const wrap = view.container.parentElement!;
    wrap.addEventListener('mousedown', outer);
    wrap.addEventListener('wheel', outer);
    fireEvent.mouseDown(screen.getAllByRole('textbox')[0]);
    fireEvent.wheel(screen.getAllByRole('textbox')[0]);
    expect(outer).not.toHaveBeenCalled();
  });

  it('renders neither the settings nor the library for a keystroke, and still sends the latest text', () => {
    const renderSettings = vi.fn((_context: unknown) => null);
    const renderLibrary = vi.fn((_pick: unknown) => null);
    const { props, view, editor } = setup({ renderSettings, renderLibrary });
    const settingsRenders = renderSettings.mock.calls.length;
    const libraryRenders = renderLibrary.mock.calls.length;
    act(() => {
      editor().focus();
      caretAtEnd(editor());
      type(editor(), ' x');
    });
    // The page hands the typed prompt back through the node, as its waiting drafts do.
    view.rerender(<PromptPanel {...props} renderSettings={renderSettings} renderLibrary={renderLibrary} node={{ ...props.node, metadata: { prompt: 'hello x' } }} />);
    expect(renderSettings).toHaveBeenCalledTimes(settingsRenders);
    expect(renderLibrary).toHaveBeenCalledTimes(libraryRenders);
    fireEvent.click(screen.getByRole('button', { name: '生成' }));
    expect(props.onGenerate).toHaveBeenLastCalledWith('n1', 'text', 'hello x');
    // A settings change does render them, with the node as it is now.
    view.rerender(<PromptPanel {...props} renderSettings={renderSettings} renderLibrary={renderLibrary} node={{ ...props.node, metadata: { prompt: 'hello x', textCount: 3 } }} />);
    expect(renderSettings.mock.calls.length).toBeGreaterThan(settingsRenders);
    const context = renderSettings.mock.lastCall?.[0] as { node: CanvasNode; onConfigChange(patch: NodeMetadata): void };
    expect(context.node.metadata.textCount).toBe(3);
    context.onConfigChange({ model: 'c::m' });
    expect(props.onConfigChange).toHaveBeenLastCalledWith('n1', { model: 'c::m' });
  });
});
