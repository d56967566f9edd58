import { render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import { AppProviders } from '../../app/AppProviders';
import { i18n } from '../../app/i18n';
import { FeaturedPrompts } from './FeaturedPrompts';
import type { SourcedPromptItem } from './types';

const search = vi.hoisted(() => vi.fn());
vi.mock('./searchPrompts', () => ({ searchPrompts: search }));

const prompt = (n: number): SourcedPromptItem => ({
  id: `p${n}`, title: `Prompt ${n}`, prompt: 'x', description: '', coverUrl: `/prompt-sources/covers/${n}.svg`, referenceImageUrls: [], tags: ['a', 'b', 'c'],
  preview: '', createdAt: '', updatedAt: '', author: '', sourceUrl: '', sourceId: 's', category: 'S', githubUrl: '',
});

const mount = () =>
  render(
    <AppProviders>
      <FeaturedPrompts />
    </AppProviders>,
  );

describe('featured prompts', () => {
  beforeEach(async () => {
    search.mockReset();
    await i18n.changeLanguage('en-US');
  });

  it('asks for eight and lays them out with the wide first and fourth tiles, two tags each', async () => {
    search.mockResolvedValue({ items: Array.from({ length: 8 }, (_, i) => prompt(i)), tags: [], categories: [], total: 8 });
    mount();
    const grid = await screen.findByTestId('featured-prompts');
    expect(search).toHaveBeenCalledWith({ pageSize: 8 });
    const tiles = [...grid.querySelectorAll('[data-featured-prompt]')];
    expect(tiles).toHaveLength(8);
    expect(tiles[0].className).toContain('sm:row-span-2');
    expect(tiles[3].className).toContain('lg:col-span-2');
    expect(tiles[1].textContent).toBe('abPrompt 1');
  });

  it('a failed search leaves the empty text and one error message', async () => {
    search.mockRejectedValue(new Error('disk on fire'));
    mount();
    await waitFor(() => expect(document.body).toHaveTextContent('disk on fire'));
    expect(screen.getByTestId('prompt-empty')).toHaveTextContent(i18n.t('home.promptEmpty'));
    expect(screen.getAllByText('disk on fire')).toHaveLength(1);
  });
});
