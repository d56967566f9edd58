import { describe, expect, it } from 'vitest';

import { getNodeTypeOwner, type NodeTypeDefinition } from '../../canvas-model/nodeRegistry';
import { canvasToolbarEntries, extensionNodeTypes, creatableNodeTypes, popoverCentre, togglePopover, type ToolbarState } from './toolbarItems';

const base: ToolbarState = { canvasTool: 'select', canUndo: false, canRedo: false, selectedCount: 0, hasExtensions: false, openPopover: null };
const layout = (s: Partial<ToolbarState>) => canvasToolbarEntries({ ...base, ...s }).map((e) => (e.kind === 'divider' ? '|' : e.id.replace('tool-', '')));

describe('the canvas toolbar items', () => {
  it.each<[string, Partial<ToolbarState>, string]>([
    ['nothing selected, no extensions', {}, 'select undo redo | text image video audio config group upload | style | clear'],
    ['the pan tool', { canvasTool: 'pan' }, 'pan undo redo | text image video audio config group upload | style | clear'],
    ['one node selected', { selectedCount: 1 }, 'select undo redo | text image video audio config group upload | style | delete | clear'],
    ['extension types exist', { hasExtensions: true, selectedCount: 3 }, 'select undo redo | text image video audio config group extensions upload | style | delete | clear'],
  ])('%s', (_name, state, expected) => {
    expect(layout(state).join(' ')).toBe(expected);
  });

  it.each<[Partial<ToolbarState>, Record<string, unknown>]>([
    [{}, { 'tool-select': { pressed: true }, 'tool-undo': { disabled: true }, 'tool-redo': { disabled: true }, 'tool-style': { pressed: false } }],
    [{ canUndo: true, canRedo: true, openPopover: 'appearance' }, { 'tool-undo': { disabled: false }, 'tool-redo': { disabled: false }, 'tool-style': { pressed: true } }],
    [{ hasExtensions: true, openPopover: 'extensions', selectedCount: 1 }, { 'tool-extensions': { pressed: true }, 'tool-style': { pressed: false }, 'tool-delete': { danger: true }, 'tool-clear': { danger: true } }],
  ])('marks pressed, disabled and danger buttons (%o)', (state, expected) => {
    const byId = Object.fromEntries(canvasToolbarEntries({ ...base, ...state }).flatMap((e) => (e.kind === 'button' ? [[e.id, e]] : [])));
    for (const [id, flags] of Object.entries(expected)) expect(byId[id]).toMatchObject(flags as object);
  });

  it.each([
    [null, 'appearance', 'appearance'],
    ['extensions', 'appearance', 'appearance'],
    ['appearance', 'extensions', 'extensions'],
    ['appearance', 'appearance', null],
    ['extensions', 'extensions', null],
  ] as const)('with %s open, pressing %s leaves %s open', (open, pressed, result) => {
    expect(togglePopover(open, pressed)).toBe(result);
  });

  it.each([
    [0, 800, 400],
    [120.5, 800, 120.5],
  ])('centres a popover on its button at %d (container %d) → %d', (anchor, width, expected) => {
    expect(popoverCentre(anchor, width)).toBe(expected);
  });
});

describe('which node types the toolbar and the create menu offer', () => {
  const def = (type: string, showInCreateMenu?: boolean): NodeTypeDefinition => ({ type, title: type, defaultSize: { width: 1, height: 1 }, defaultMetadata: {}, showInCreateMenu });
  const owners: Record<string, string> = { text: 'builtin', image: 'builtin', 'p.note': 'plug-a', 'p.hidden': 'plug-a', 'p.shown': 'plug-b' };
  const list = [def('text'), def('image'), def('p.note'), def('p.hidden', false), def('p.shown', true)];

  it.each([
    ['no plug-in types', [def('text'), def('image')], [], ['text', 'image']],
    ['unset, false and true', list, ['p.note', 'p.shown'], ['text', 'image', 'p.note', 'p.shown']],
    ['a built-in opted out', [def('text', false), def('p.note')], ['p.note'], ['p.note']],
    ['kinds registered in another order', [def('image'), def('p.note'), def('text'), def('config'), def('video'), def('audio'), def('group')], ['p.note'], ['text', 'image', 'video', 'audio', 'config', 'group', 'p.note']],
  ])('%s', (_name, definitions, toolbar, menu) => {
    expect(extensionNodeTypes(definitions, (t) => owners[t] ?? 'builtin').map((d) => d.type)).toEqual(toolbar);
    expect(creatableNodeTypes(definitions).map((d) => d.type)).toEqual(menu);
  });

  it('treats a type of unknown owner as built-in', () => {
    // "ghost" was never registered, so the registry knows no owner for it.
    expect(getNodeTypeOwner('ghost')).toBe('builtin');
    expect(extensionNodeTypes([def('ghost'), def('p.kit')], (type) => (type === 'p.kit' ? 'plug-in' : getNodeTypeOwner(type))).map((d) => d.type)).toEqual(['p.kit']);
  });
});
