import { describe, expect, it } from 'vitest';

import { canvasKeyAction, type KeyLike } from './keyboardMap';

function element(html: string, pick: string): Element {
  document.body.innerHTML = html;
  return document.querySelector(pick)!;
}

const press = (key: string, mods: Partial<KeyLike> = {}, target: EventTarget | null = document.body): KeyLike => ({
  key,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  target,
  ...mods,
});

describe('canvas keyboard map', () => {
  it.each([
    ['an input', '<input id="x">', '#x'],
    ['a text area', '<textarea id="x"></textarea>', '#x'],
    ['a select', '<select id="x"><option>a</option></select>', '#x'],
    ['inside contenteditable', '<div contenteditable="true"><span id="x">t</span></div>', '#x'],
    ['inside [data-canvas-no-zoom]', '<div data-canvas-no-zoom><div><b id="x">b</b></div></div>', '#x'],
    ['a field of a panel', '<div data-canvas-no-zoom><button><input id="x"></button></div>', '#x'],
    ['a contenteditable="plaintext-only" editor', '<div contenteditable="plaintext-only"><span id="x">t</span></div>', '#x'],
    ['a button inside [data-canvas-shortcuts-ignore]', '<div data-canvas-shortcuts-ignore><button id="x">b</button></div>', '#x'],
    ['inside [data-canvas-shortcuts-ignore]', '<section data-canvas-shortcuts-ignore><div><b id="x">b</b></div></section>', '#x'],
  ])('leaves keys typed in %s alone', (_what, html, pick) => {
    const target = element(html, pick);
    for (const key of ['Delete', 'Backspace', 'Escape']) expect(canvasKeyAction(press(key, {}, target), false)).toBeNull();
    expect(canvasKeyAction(press('z', { ctrlKey: true }, target), false)).toBeNull();
    expect(canvasKeyAction(press('v', { ctrlKey: true }, target), false)).toBeNull();
  });

  // A click leaves the focus on the toolbar's or panel's button; the canvas keys go on working.
  it.each([
    ['a toolbar button', '<div data-canvas-no-zoom><button id="x"><svg></svg></button></div>', '#x'],
    ['the icon inside a panel button', '<div data-canvas-no-zoom><div><button><svg id="x"></svg></button></div></div>', '#x'],
    ['a switch of a toolbar', '<div data-canvas-no-zoom><div role="switch" tabindex="0" id="x"></div></div>', '#x'],
    ['a video node\'s player, focused by a click on it', '<div data-node-id="v"><video data-canvas-no-zoom controls id="x"></video></div>', '#x'],
  ])('answers the canvas keys on %s', (_what, html, pick) => {
    const target = element(html, pick);
    expect(canvasKeyAction(press('c', { ctrlKey: true }, target), false)).toBe('copy');
    expect(canvasKeyAction(press('v', { ctrlKey: true }, target), false)).toBe('paste');
    expect(canvasKeyAction(press('z', { ctrlKey: true }, target), false)).toBe('undo');
  });

  it('answers keys pressed on the canvas itself', () => {
    const target = element('<div data-canvas-page><div id="x"></div></div>', '#x');
    expect(canvasKeyAction(press('Delete', {}, target), false)).toBe('delete');
  });

  it.each<[string, Partial<KeyLike>, boolean, string | null]>([
    ['z', { ctrlKey: true }, false, 'undo'],
    ['Z', { ctrlKey: true, shiftKey: true }, false, 'redo'],
    ['z', { metaKey: true, shiftKey: true }, false, 'redo'],
    ['z', { ctrlKey: true, altKey: true }, false, null],
    ['y', { ctrlKey: true }, false, 'redo'],
    ['a', { ctrlKey: true }, false, 'selectAll'],
    ['c', { ctrlKey: true }, false, 'copy'],
    ['c', { ctrlKey: true }, true, null],
    ['v', { metaKey: true }, true, 'paste'],
    ['v', { ctrlKey: true, altKey: true }, false, null],
    ['Delete', {}, false, 'delete'],
    ['Backspace', {}, false, 'delete'],
    ['Escape', {}, false, 'escape'],
    ['z', {}, false, null],
    ['x', { ctrlKey: true }, false, null],
  ])('%s %o (text selected: %s) → %s', (key, mods, selection, action) => {
    expect(canvasKeyAction(press(key, mods), selection)).toBe(action);
  });
});
