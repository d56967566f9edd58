import { act, fireEvent, render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router-dom';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { useCanvasStore } from '../../canvas-model/canvasStore';
import type { CanvasProject } from '../../canvas-model/types';
import { AppProviders } from '../AppProviders';
import { i18n } from '../i18n';
import { HomePage } from './HomePage';

const original = useCanvasStore.getState();
afterEach(() => useCanvasStore.setState(original, true));

const project = (id: string, nodes = 0): CanvasProject =>
  ({ id, title: `Project ${id}`, createdAt: '2026-01-02T03:04:05Z', updatedAt: '2026-03-04T05:06:07Z', nodes: Array(nodes).fill({}) }) as unknown as CanvasProject;

function renderHome() {
  const router = createMemoryRouter(
    [
      { path: '/', element: <HomePage /> },
      { path: '*', element: <p>elsewhere</p> },
    ],
    { initialEntries: ['/'] },
  );
  render(
    <AppProviders>
      <RouterProvider router={router} />
    </AppProviders>,
  );
  return router;
}

describe('home page', () => {
  it('waits for the project store: loading text and a disabled new-canvas button', () => {
    useCanvasStore.setState({ hydrated: false, projects: [] });
    renderHome();
    expect(screen.getByTestId('recent-loading')).toHaveTextContent(i18n.t('home.loadingProjects'));
    expect(screen.queryByTestId('recent-empty')).toBeNull();
    expect(screen.getByTestId('hero-new-canvas')).toBeDisabled();
  });

  it.each([
    [0, 1],
    [3, 4],
  ])('with %i projects makes a new canvas numbered %i and opens it', async (count, number) => {
    const createProject = vi.fn(() => 'new-id');
    useCanvasStore.setState({ hydrated: true, projects: Array.from({ length: count }, (_, i) => project(String(i))), createProject });
    const router = renderHome();
    await act(async () => fireEvent.click(screen.getByTestId('hero-new-canvas')));
    expect(createProject).toHaveBeenCalledWith(i18n.t('canvas.defaultTitle', { count: number }));
    expect(router.state.location.pathname).toBe('/canvas/new-id');
  });

  it('lists the first four projects with their node counts, and the seven cards in order', () => {
    useCanvasStore.setState({ hydrated: true, projects: ['a', 'b', 'c', 'd', 'e'].map((id, i) => project(id, i)) });
    renderHome();
    const links = [...screen.getByTestId('recent-projects').querySelectorAll('a')];
    expect(links.map((a) => a.getAttribute('href'))).toEqual(['/canvas/a', '/canvas/b', '/canvas/c', '/canvas/d']);
    expect(links[2]).toHaveTextContent(i18n.t('home.projectStats', { nodes: 2, date: '2026/03/04' }));
    const cards = [...screen.getByTestId('home-cards').querySelectorAll('[data-card]')].map((b) => b.getAttribute('data-card'));
    expect(cards).toEqual(['canvas', 'image', 'video', 'director', 'ecommerce', 'prompts', 'assets']);
    expect(screen.getByTestId('prompt-empty')).toHaveTextContent(i18n.t('home.promptEmpty'));
  });

  it('shows the empty text once the store has loaded nothing', () => {
    useCanvasStore.setState({ hydrated: true, projects: [] });
    renderHome();
    expect(screen.getByTestId('recent-empty')).toHaveTextContent(i18n.t('home.emptyProjects'));
  });

  it('sends the canvas card to a new project list view', async () => {
    useCanvasStore.setState({ hydrated: true, projects: [] });
    const router = renderHome();
    await act(async () => fireEvent.click(screen.getByTestId('home-cards').querySelector('[data-card="canvas"]')!));
    expect(router.state.location.pathname + router.state.location.search).toBe('/canvas?mode=new');
  });
});
