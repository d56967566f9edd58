import { describe, expect, it } from 'vitest';

import {
  getNodeTypeDefinition,
  getNodeTypeOwner,
  getRegisteredNodeDefaults,
  hasNodeType,
  isBuiltinNodeType,
  listNodeTypeDefinitions,
  nodeTypeVersion,
  NodeTypeVersionStore,
  registerBuiltinNodeTypes,
  registerNodeTypes,
  unregisterNodeTypes,
  type NodeTypeDefinition,
} from './nodeRegistry';

const version = () => NodeTypeVersionStore.getState().version;
const def = (type: string, extra: Partial<NodeTypeDefinition> = {}): NodeTypeDefinition => ({
  type,
  title: type,
  defaultSize: { width: 10, height: 10 },
  defaultMetadata: {},
  ...extra,
});

// One module instance per file: the built-ins are registered here for the first time.
describe('node type registry', () => {
  it('registers the built-ins once, bumping the version once', () => {
    const before = version();
    registerBuiltinNodeTypes();
    registerBuiltinNodeTypes();
    expect(version()).toBe(before + 1);
    expect(listNodeTypeDefinitions().map((d) => d.type)).toEqual(['image', 'text', 'config', 'video', 'audio', 'group']);
    const image = getNodeTypeDefinition('image')!;
    expect(image.minimapColor).toBe('#10b981');
    expect(image.keepAspectRatio?.({ metadata: { freeResize: true } } as never)).toBe(false);
    expect(getNodeTypeDefinition('config')?.hasSourceHandle).toBe(false);
  });

  it('keeps the later of two definitions of a type, and its owner', () => {
    registerNodeTypes([def('shared', { title: 'first' })], 'plugin-a');
    registerNodeTypes([def('shared', { title: 'second' })], 'plugin-b');
    unregisterNodeTypes('plugin-a');
    expect(getNodeTypeDefinition('shared')?.title).toBe('second');
    expect(getNodeTypeOwner('shared')).toBe('plugin-b');
    unregisterNodeTypes('plugin-b');
    expect(hasNodeType('shared')).toBe(false);
  });

  it('reports unknown types as built-in-owned, undefined, with fallback defaults', () => {
    expect(getNodeTypeOwner('ghost')).toBe('builtin');
    expect(getNodeTypeDefinition('ghost')).toBeUndefined();
    expect(getRegisteredNodeDefaults('ghost')).toMatchObject({ width: 340, height: 240, metadata: {} });
    expect(isBuiltinNodeType('audio')).toBe(true);
    expect(isBuiltinNodeType('ghost')).toBe(false);
  });

  it('bumps the version on every removal, even of nothing', () => {
    const before = version();
    unregisterNodeTypes('nobody');
    expect(version()).toBe(before + 1);
  });

  it('brings a replaced built-in back, in its place, when the replacing owner is removed', () => {
    const order = listNodeTypeDefinitions().map((d) => d.type);
    registerNodeTypes([def('image', { minimapColor: '#000', showInCreateMenu: false })], 'plugin-c');
    expect(getNodeTypeOwner('image')).toBe('plugin-c');
    unregisterNodeTypes('plugin-c');
    const image = getNodeTypeDefinition('image')!;
    expect(getNodeTypeOwner('image')).toBe('builtin');
    expect(image.minimapColor).toBe('#10b981');
    expect(image.showInCreateMenu).toBeUndefined();
    expect(image.defaultSize).toEqual({ width: 340, height: 240 });
    expect(listNodeTypeDefinitions().map((d) => d.type)).toEqual(order);
  });

  it('falls back for plug-in definitions without a usable size or metadata', () => {
    registerNodeTypes([{ type: 'broken', title: '' } as unknown as NodeTypeDefinition], 'plugin-d');
    expect(getRegisteredNodeDefaults('broken')).toMatchObject({ width: 340, height: 240, metadata: {} });
    unregisterNodeTypes('plugin-d');
  });

  it('changes the version of the types a registration touches, and of no other type', () => {
    registerBuiltinNodeTypes();
    const types = ['image', 'text', 'own-a', 'own-b', 'other'];
    const seen = () => Object.fromEntries(types.map((t) => [t, nodeTypeVersion(t)]));
    const steps: Array<[string, () => void, string[]]> = [
      ['a plug-in registers two types', () => registerNodeTypes([def('own-a'), def('own-b')], 'plugin-e'), ['own-a', 'own-b']],
      ['another registers one', () => registerNodeTypes([def('other')], 'plugin-f'), ['other']],
      ['one replaces a built-in', () => registerNodeTypes([def('image')], 'plugin-g'), ['image']],
      ['it is removed: the built-in is back', () => unregisterNodeTypes('plugin-g'), ['image']],
      ['the first is removed', () => unregisterNodeTypes('plugin-e'), ['own-a', 'own-b']],
      ['an owner with no types is removed', () => unregisterNodeTypes('nobody'), []],
    ];
    for (const [what, step, changed] of steps) {
      const before = seen();
      step();
      const after = seen();
      expect(types.filter((t) => after[t] !== before[t]), what).toEqual(changed);
    }
    unregisterNodeTypes('plugin-f');
  });
});
