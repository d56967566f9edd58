import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

import { AppProviders } from '../../app/AppProviders';
import { i18n } from '../../app/i18n';
import { PromptDetailModal } from './PromptDetailModal';
import type { PromptItem } from './types';

const item = (fields: Partial<PromptItem>): PromptItem => ({
  id: 'p', title: 'Harbour', prompt: 'line one\nline two', description: '', coverUrl: 'c.png', referenceImageUrls: [], tags: ['sea'],
  preview: '', createdAt: '2026-03-04T05:06:07Z', updatedAt: '', author: '', sourceUrl: '', ...fields,
});

describe('prompt detail modal', () => {
  it.each([
    ['one example equal to the cover', ['c.png'], []],
    ['three examples, one the cover', ['a.png', 'c.png', 'b.png'], ['a.png', 'b.png']],
  ])('%s', async (_name, refs, shown) => {
    await i18n.changeLanguage('en-US');
    render(
      <AppProviders>
        <PromptDetailModal prompt={item({ referenceImageUrls: refs })} onClose={() => undefined} onCopy={() => undefined} />
      </AppProviders>,
    );
    await screen.findByTestId('prompt-detail');
    const row = screen.queryByTestId('prompt-detail-examples');
    expect(row ? [...row.querySelectorAll('img')].map((img) => img.getAttribute('src')) : []).toEqual(shown);
  });

  it('copies the prompt and shows the date; no asset button without its handler', async () => {
    await i18n.changeLanguage('en-US');
    const onCopy = vi.fn();
    render(
      <AppProviders>
        <PromptDetailModal prompt={item({})} onClose={() => undefined} onCopy={onCopy} />
      </AppProviders>,
    );
    const detail = await screen.findByTestId('prompt-detail');
    expect(detail).toHaveTextContent('Created: 03/04/2026');
    expect(screen.queryByText(i18n.t('common.addToAssets'))).toBeNull();
    fireEvent.click(screen.getByText(i18n.t('common.copyPrompt')));
    expect(onCopy).toHaveBeenCalledWith('line one\nline two');
  });
});
