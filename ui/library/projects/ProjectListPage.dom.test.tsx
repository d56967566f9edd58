import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router-dom';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { AppProviders } from '../../app/AppProviders';
import { i18n } from '../../app/i18n';
import { useCanvasStore } from '../../canvas-model/canvasStore';
import type { CanvasProject } from '../../canvas-model/types';
import { ProjectListPage } from './ProjectListPage';

const original = useCanvasStore.getState();
afterEach(() => {
  useCanvasStore.setState(original, true);
  window.location.hash = '';
});

const project = (id: string): CanvasProject =>
  ({ id, title: `Project ${id}`, createdAt: '2026-01-02T03:04:05Z', updatedAt: '2026-03-04T05:06:07Z', nodes: [], connections: [] }) as unknown as CanvasProject;

function renderList(path = '/canvas') {
  const router = createMemoryRouter(
    [
      { path: '/canvas', element: <ProjectListPage /> },
      { path: '/canvas/:id', element: <p>canvas</p> },
    ],
    { initialEntries: ['/', path], initialIndex: 1 },
  );
  render(
    <AppProviders>
      <RouterProvider router={router} />
    </AppProviders>,
  );
  return router;
}

describe('project list page', () => {
  it('waits for the project store: loading text and every header button disabled', () => {
    useCanvasStore.setState({ hydrated: false, projects: [] });
    renderList('/canvas?mode=recent');
    expect(screen.getByText(i18n.t('canvas.loading'))).toBeInTheDocument();
    for (const button of screen.getAllByRole('button')) expect(button).toBeDisabled();
  });

  it('opens the first project for "recent" once the store loads, keeping an agent fragment and replacing the entry', async () => {
    useCanvasStore.setState({ hydrated: false, projects: [project('b'), project('a')] });
    window.location.hash = '#agentToken=t';
    const router = renderList('/canvas?mode=recent');
    act(() => useCanvasStore.setState({ hydrated: true }));
    await waitFor(() => expect(router.state.location.pathname).toBe('/canvas/b'));
    expect(router.state.location.hash).toBe('#agentToken=t');
    // Replaced: one step back leaves the list's entry behind.
    expect(router.state.historyAction).toBe('REPLACE');
    expect(useCanvasStore.getState().projects).toHaveLength(2);
  });

  it('shows a failed import and resets the file chooser so the same file can be chosen again', async () => {
    useCanvasStore.setState({ hydrated: true, projects: [project('a')] });
    renderList();
    const input = document.querySelector<HTMLInputElement>('input[data-project-import]')!;
    const file = new File(['not a zip'], 'bad.zip', { type: 'application/zip' });
    // jsdom's File cannot read itself.
    Object.defineProperty(file, 'arrayBuffer', { value: async () => new TextEncoder().encode('not a zip').buffer });
    Object.defineProperty(input, 'files', { value: [file], configurable: true });
    const reset = vi.spyOn(input, 'value', 'set');
    fireEvent.change(input);
    expect(await screen.findByText(i18n.t('canvas.importFailed'))).toBeInTheDocument();
    expect(reset).toHaveBeenCalledWith('');
    expect(useCanvasStore.getState().projects).toHaveLength(1);
  });

  it('renames from the card: the input takes the focus and Enter saves', async () => {
    useCanvasStore.setState({ hydrated: true, projects: [project('a')] });
    renderList();
    fireEvent.click(screen.getByRole('button', { name: i18n.t('canvas.project.rename') }));
    const input = document.querySelector<HTMLInputElement>('[data-project-title-input]')!;
    expect(document.activeElement).toBe(input);
    fireEvent.change(input, { target: { value: '  New name ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(useCanvasStore.getState().projects[0].title).toBe('New name');
    expect(document.querySelector('[data-project-title-input]')).toBeNull();
  });
});
