import { fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import { AppProviders } from '../../app/AppProviders';
import { i18n } from '../../app/i18n';
import { formatPromptDate } from '../prompt-sources/formatPromptDate';
import { PromptCard } from './PromptCard';
import { fixturePrompt, fixtureSource } from './promptFixtures';

const item = { ...fixturePrompt(fixtureSource('s'), 7, ['sea', 'night'], 'Harbour'), coverUrl: '/prompt-sources/covers/x.svg' };

describe('prompt card', () => {
  beforeEach(async () => {
    await i18n.changeLanguage('en-US');
  });

  it.each([
    ['with a description', { description: 'A calm harbour' }, 'A calm harbour'],
    ['without one, the prompt', {}, 'prompt text 7'],
  ])('full form %s: date, text, tags and the action', (_what, patch, text) => {
    const onOpen = vi.fn();
    const onCopy = vi.fn();
    render(
      <AppProviders>
        <PromptCard item={{ ...item, ...patch }} onOpen={onOpen} onCopy={onCopy} extraAction={<span>extra</span>} />
      </AppProviders>,
    );
    expect(document.body).toHaveTextContent(formatPromptDate(item.updatedAt, 'en-US'));
    expect(document.body).toHaveTextContent(text);
    expect(screen.getByText('sea')).toBeInTheDocument();
    expect(screen.getByText('extra')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: i18n.t('common.copy') }));
    expect(onCopy).toHaveBeenCalledTimes(1);
    expect(onOpen).not.toHaveBeenCalled();
    fireEvent.click(screen.getByAltText('Harbour'));
    fireEvent.click(screen.getByText('Harbour'));
    expect(onOpen).toHaveBeenCalledTimes(2);
  });

  it('a primary action fills the width; the compact form shows only the square cover and the title', () => {
    const onOpen = vi.fn();
    const { rerender } = render(
      <AppProviders>
        <PromptCard item={item} onOpen={onOpen} actionLabel="Use" actionType="primary" />
      </AppProviders>,
    );
    expect(screen.getByRole('button', { name: 'Use' })).toHaveClass('ant-btn-block');
    rerender(
      <AppProviders>
        <PromptCard item={item} onOpen={onOpen} compact />
      </AppProviders>,
    );
    expect(document.body).not.toHaveTextContent('sea');
    expect(document.body).not.toHaveTextContent(formatPromptDate(item.updatedAt, 'en-US'));
    expect(screen.getAllByRole('button')).toHaveLength(1);
    expect(document.querySelector('.aspect-square')).not.toBeNull();
    fireEvent.click(screen.getByText('Harbour'));
    expect(onOpen).toHaveBeenCalledWith(item);
  });
});
