import { describe, expect, it } from 'vitest';
import type { CanvasNode, NodeMetadata } from '../../canvas-model/types';
import { defaultModeForNodeType, initialPromptText, isImeComposing, isSubmitEnter, isTypedTextPatch, placeholderKey, submitText } from './panelRules';

const node = (type: string, metadata: NodeMetadata): CanvasNode => ({ id: 'n', type, title: '', position: { x: 0, y: 0 }, width: 1, height: 1, metadata });

describe('key predicates', () => {
  it.each([
    [{ key: 'Enter' }, false, true],
    [{ key: 'Enter', isComposing: true }, true, false],
    [{ key: 'Enter', keyCode: 229 }, true, false],
    [{ key: 'Process', which: 229 }, true, false],
    [{ key: 'Enter', nativeEvent: { isComposing: true } }, true, false],
    [{ key: 'Enter', nativeEvent: { keyCode: 229 } }, true, false],
    [{ key: 'Enter', shiftKey: true }, false, false],
    [{ key: 'Enter', ctrlKey: true }, false, false],
    [{ key: 'Enter', metaKey: true }, false, false],
    [{ key: 'a', keyCode: 65 }, false, false],
  ])('%j', (event, composing, submit) => {
    expect(isImeComposing(event)).toBe(composing);
    expect(isSubmitEnter(event)).toBe(submit);
  });
});

describe('initialPromptText', () => {
  it.each([
    [node('image', { prompt: 'p' }), 'p'],
    [node('image', {}), ''],
    [node('image', { composerContent: '', prompt: 'p' }), ''],
    [node('text', { composerContent: 'c', content: 'x', prompt: 'p' }), 'c'],
    [node('image', { content: 'data:image/png;base64,x', prompt: 'p' }), ''],
    [node('image', { images: [{ id: 'a', content: '' }, { id: 'b', content: 'u' }], prompt: 'p' }), ''],
    [node('image', { images: [{ id: 'a', content: '' }], prompt: 'p' }), 'p'],
    [node('text', { texts: [{ id: 'a', content: 'hi' }], prompt: 'p' }), ''],
  ])('%#', (n, text) => {
    expect(initialPromptText(n)).toBe(text);
  });
});

describe('panel rules', () => {
  it.each([
    ['text', 'text'],
    ['video', 'video'],
    ['audio', 'audio'],
    ['image', 'image'],
    ['config', 'image'],
    ['plugin:x', 'image'],
  ])('mode of %s', (type, mode) => expect(defaultModeForNodeType(type)).toBe(mode));

  it.each([
    ['  hi ', false, 'hi'],
    ['   ', true, 'go on'],
    ['', false, null],
  ])('submit %j with context %s', (text, ctx, sent) => expect(submitText(text, ctx, 'go on')).toBe(sent));

  it('picks the placeholder key by context and mode', () => {
    expect(placeholderKey('video', false)).toBe('canvas.promptPanel.video');
    expect(placeholderKey('video', true)).toBe('canvas.promptPanel.followUp');
  });

});

describe('isTypedTextPatch', () => {
  it.each<[NodeMetadata, boolean]>([
    [{ composerContent: 'a cat' }, true],
    [{ composerContent: '' }, true],
    [{ composerContent: 'a cat', model: 'c::m' }, false],
    [{ model: 'c::m' }, false],
    [{ composerContent: undefined }, false],
  ])('%j → %s', (patch, typed) => expect(isTypedTextPatch(patch)).toBe(typed));
});
