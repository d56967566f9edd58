// The page document's start scripts (ui/index.html): which first screen a start paints, and the
// static sign-in form the build puts in.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { matchRoutes } from 'react-router-dom';
import { afterEach, describe, expect, it } from 'vitest';

import { sessionHintKey } from '../account/sessionStore';
import { appRoutes } from './router';

const html = readFileSync(join(process.cwd(), 'ui/index.html'), 'utf8');
const [headScript, bodyScript] = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
const root = document.documentElement;

function startAt(path: string, hint: boolean): string | undefined {
  localStorage.clear();
  if (hint) localStorage.setItem(sessionHintKey, '1');
  history.replaceState(null, '', path);
  delete root.dataset.start;
  new Function(headScript)();
  return root.dataset.start;
}

const gated = (path: string) => !!matchRoutes(appRoutes, path)?.some((m) => m.route.id === 'gated');

afterEach(() => {
  localStorage.clear();
  delete root.dataset.start;
  history.replaceState(null, '', '/');
  document.body.innerHTML = '';
});

describe('first screen of a start', () => {
  // Gated or not as the route table has it; the sign-in page whatever the record says.
  it.each([
    ['/', true],
    ['/login', false],
    ['/LOGIN', false],
    ['/login/', false],
    ['/image', true],
    ['/Image/', true],
    ['/video', true],
    ['/director', true],
    ['/ecommerce', true],
    ['/assets', true],
    ['/prompts', true],
    ['/canvas', true],
    ['/canvas/abc', true],
    ['/canvas/abc/', true],
    ['/config', true],
    ['/canvas/a/b', false],
    ['/imagex', false],
    ['/foo/bar', false],
  ])('%s (gated: %s)', (path, isGated) => {
    expect(gated(path)).toBe(isGated);
    const signIn = path.toLowerCase().startsWith('/login');
    expect(startAt(path, false)).toBe(signIn || isGated ? 'sign-in' : undefined);
    expect(startAt(path, true)).toBe(signIn ? 'sign-in' : undefined);
  });

  it('keeps the theme it applies', () => {
    localStorage.setItem('endless-board:theme_store', '{"state":{"theme":"light"},"version":0}');
    history.replaceState(null, '', '/login');
    new Function(headScript)();
    expect([root.classList.contains('dark'), root.dataset.start]).toEqual([false, 'sign-in']);
  });
});

describe('static sign-in form', () => {
  const waiting = '<div role="status">正在连接 Velmora…</div>';
  const templates = ['dark', 'light']
    .map((t) => `<template id="sign-in-${t}"><div data-static-sign-in=""><form data-theme="${t}"><input id="email"><button type="submit">登录</button></form></div></template>`)
    .join('');

  function parse(start: string | undefined, dark: boolean, withTemplates = true) {
    document.body.innerHTML = `<div id="root">${waiting}</div>${withTemplates ? templates : ''}`;
    if (start) root.dataset.start = start;
    else delete root.dataset.start;
    root.classList.toggle('dark', dark);
    new Function(bodyScript)();
    return document.getElementById('root')!;
  }

  it.each([
    ['sign-in', true, 'dark'],
    ['sign-in', false, 'light'],
    [undefined, true, null],
  ] as const)('start %s, dark %s: shows the %s form', (start, dark, theme) => {
    const mount = parse(start, dark);
    expect(mount.querySelector('form')?.dataset.theme ?? null).toBe(theme);
    expect(mount.querySelector('[role=status]') === null).toBe(theme !== null);
  });

  it('keeps the waiting screen when the document has no form (development server)', () => {
    expect(parse('sign-in', true, false).innerHTML).toBe(waiting);
  });

  it('holds a submit instead of sending it', () => {
    const form = parse('sign-in', true).querySelector('form')!;
    const submit = new Event('submit', { bubbles: true, cancelable: true });
    form.dispatchEvent(submit);
    expect(submit.defaultPrevented).toBe(true);
    expect(form.hasAttribute('data-submit-held')).toBe(true);
  });
});
