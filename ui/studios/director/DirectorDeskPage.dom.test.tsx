import 'fake-indexeddb/auto';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

import { AppProviders } from '../../app/AppProviders';
import { openVelmoraCanvasDb, velmoraCanvasStores } from '../../canvas-model/db/velmoraCanvasDb';

describe('Director Desk after a stored list it cannot read', () => {
  it('shows the error with a retry, works in memory, and reads again on retry', async () => {
    const db = await openVelmoraCanvasDb();
    await db.put(velmoraCanvasStores.directorProjects, { broken: true }, 'projects');
    // The store loads when its module does, as the page's chunk would.
    const { DirectorDeskPage } = await import('./DirectorDeskPage');
    const { directorLoadFailedText, directorStore } = await import('./directorStore');
    render(
      <AppProviders>
        <DirectorDeskPage />
      </AppProviders>,
    );
    expect(await screen.findByText(directorLoadFailedText, undefined, { timeout: 30_000 })).toBeInTheDocument();
    fireEvent.change(screen.getByLabelText('项目名称'), { target: { value: '内存里的项目' } });
    expect(screen.getByDisplayValue('内存里的项目')).toBeInTheDocument();
    await directorStore.flush();
    expect(await db.get(velmoraCanvasStores.directorProjects, 'projects')).toEqual({ broken: true });

    // The user mends nothing; a retry after the value is readable keeps the edited project.
    await db.put(velmoraCanvasStores.directorProjects, [], 'projects');
    fireEvent.click(screen.getByRole('button', { name: '重试' }));
    await waitFor(() => expect(screen.queryByText(directorLoadFailedText)).toBeNull());
    await vi.waitFor(async () => {
      const stored = (await db.get(velmoraCanvasStores.directorProjects, 'projects')) as Array<{ title: string }>;
      expect(stored.map((p) => p.title)).toEqual(['内存里的项目']);
    }, 5000);
  }, 90_000);
});
