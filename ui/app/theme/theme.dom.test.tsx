import { fireEvent, render, screen } from '@testing-library/react';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { revealRadius, ThemeToggleButton } from './ThemeToggleButton';

const root = document.documentElement;

describe('inline theme script of the page document', () => {
  const html = readFileSync(join(process.cwd(), 'ui/index.html'), 'utf8');
  const script = /<script>([\s\S]*?)<\/script>/.exec(html)![1];

  it('runs before the module script', () => {
    expect(html.indexOf(script)).toBeLessThan(html.indexOf('type="module"'));
  });

  it.each([
    [null, 'dark'],
    ['not json', 'dark'],
    ['{"state":{"theme":"LIGHT"},"version":0}', 'dark'],
    ['{"state":{"theme":"dark"},"version":0}', 'dark'],
    ['{"theme":"light"}', 'dark'],
    ['null', 'dark'],
    ['{"state":{"theme":"light"},"version":0}', 'light'],
  ])('stored %s starts %s', (stored, theme) => {
    localStorage.clear();
    if (stored !== null) localStorage.setItem('endless-board:theme_store', stored);
    root.className = theme === 'dark' ? '' : 'dark';
    new Function(script)();
    expect(root.classList.contains('dark')).toBe(theme === 'dark');
    expect(root.style.colorScheme).toBe(theme);
  });
});

describe('ThemeToggleButton', () => {
  afterEach(() => {
    delete (document as { startViewTransition?: unknown }).startViewTransition;
    root.className = 'dark';
  });

  it.each([
    [[0, 0, 100, 50], Math.hypot(100, 50)],
    [[50, 25, 100, 50], Math.hypot(50, 25)],
    [[90, 10, 100, 50], Math.hypot(90, 40)],
  ])('reveal radius for %j', (args, r) => {
    expect(revealRadius(...(args as [number, number, number, number]))).toBeCloseTo(r);
  });

  it('switches at once without view transitions', () => {
    root.className = 'dark';
    const onThemeChange = vi.fn();
    render(<ThemeToggleButton theme="dark" onThemeChange={onThemeChange} ariaLabel="toggle" />);
    fireEvent.click(screen.getByRole('button', { name: 'toggle' }));
    expect(onThemeChange).toHaveBeenCalledWith('light');
    expect(root.classList.contains('dark')).toBe(false);
    expect(root.style.colorScheme).toBe('light');
  });

  it('changes and stores nothing for the theme already in use', () => {
    const onThemeChange = vi.fn();
    const start = vi.fn();
    (document as { startViewTransition?: unknown }).startViewTransition = start;
    render(<ThemeToggleButton theme="dark" targetTheme="dark" onThemeChange={onThemeChange} ariaLabel="dark" />);
    fireEvent.click(screen.getByRole('button', { name: 'dark' }));
    expect(onThemeChange).not.toHaveBeenCalled();
    expect(start).not.toHaveBeenCalled();
    expect(root.classList.contains('dark')).toBe(true);
  });

  it('applies inside a view transition and grows the circle from the button', async () => {
    const animate = vi.fn();
    root.animate = animate;
    let ready!: () => void;
    (document as { startViewTransition?: unknown }).startViewTransition = (update: () => void) => {
      update();
      return { ready: new Promise<void>((resolve) => (ready = resolve)) };
    };
    const onThemeChange = vi.fn();
    render(<ThemeToggleButton onThemeChange={onThemeChange} ariaLabel="t" />);
    const button = screen.getByRole('button', { name: 't' });
    button.getBoundingClientRect = () => ({ left: 10, top: 20, width: 20, height: 20 }) as DOMRect;
    fireEvent.click(button);
    expect(onThemeChange).toHaveBeenCalledWith('light');
    ready();
    await Promise.resolve();
    await Promise.resolve();
    const [keyframes, options] = animate.mock.calls[0];
    expect(keyframes.clipPath[0]).toBe('circle(0px at 20px 30px)');
    expect(options).toMatchObject({ duration: 400, easing: 'ease-in-out', pseudoElement: '::view-transition-new(root)' });
  });

  it('follows the root class when no theme is handed in', async () => {
    root.className = 'dark';
    const { findByLabelText } = render(<ThemeToggleButton ariaLabel="follow" onThemeChange={() => undefined} />);
    const button = await findByLabelText('follow');
    expect(button.querySelector('svg')?.getAttribute('class')).toContain('sun');
    root.className = '';
    await vi.waitFor(() => expect(button.querySelector('svg')?.getAttribute('class')).toContain('moon'));
  });
});
