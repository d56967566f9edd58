import { fireEvent, render, screen } from '@testing-library/react';
import type { ButtonProps } from 'antd';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import { AppProviders } from '../../app/AppProviders';
import { i18n } from '../../app/i18n';
import { AddToAssetsButton } from '../prompt-library/AddToAssetsButton';
import type { PromptItem } from '../prompt-sources/types';
import { PromptCard } from './PromptCard';
import { fixturePrompt, fixtureSource } from './promptFixtures';

// Each render of the widget set's button, counted: a card given another prompt should not need one.
const buttonRenders = vi.hoisted(() => ({ count: 0 }));
vi.mock('antd', async (importOriginal) => {
  const antd = await importOriginal<typeof import('antd')>();
  const { createElement, forwardRef } = await import('react');
  const Counted = forwardRef<HTMLButtonElement, ButtonProps>(function Counted(props, ref) {
    buttonRenders.count += 1;
    return createElement(antd.Button, { ...props, ref });
  });
  return { ...antd, Button: Counted };
});

const source = fixtureSource('s');
const first = fixturePrompt(source, 1, ['sea']);
const second = fixturePrompt(source, 2, ['night']);

describe("a card's buttons while the card shows other prompts", () => {
  beforeEach(async () => {
    await i18n.changeLanguage('en-US');
  });

  it('the copy and add buttons are not rendered again, and a press acts on the prompt now shown', () => {
    const onCopy = vi.fn();
    const onAdd = vi.fn();
    const onOpen = vi.fn();
    const card = (item: PromptItem) => (
      <AppProviders>
        <PromptCard item={item} onOpen={onOpen} onCopy={onCopy} extraAction={<AddToAssetsButton item={item} onAdd={onAdd} />} />
      </AppProviders>
    );
    const view = render(card(first));
    expect(buttonRenders.count).toBeGreaterThan(0);
    buttonRenders.count = 0;
    view.rerender(card(second));
    expect(document.body).toHaveTextContent(second.title);
    expect(buttonRenders.count).toBe(0);
    fireEvent.click(screen.getByRole('button', { name: i18n.t('common.copy') }));
    expect(onCopy).toHaveBeenCalledWith(second);
    fireEvent.click(screen.getByRole('button', { name: i18n.t('common.addToAssets') }));
    expect(onAdd).toHaveBeenCalledWith(second);
  });

  it('another language renders them again with its texts', async () => {
    const view = render(
      <AppProviders>
        <PromptCard item={first} onOpen={vi.fn()} onCopy={vi.fn()} extraAction={<AddToAssetsButton item={first} onAdd={vi.fn()} />} />
      </AppProviders>,
    );
    await i18n.changeLanguage('zh-CN');
    view.rerender(
      <AppProviders>
        <PromptCard item={second} onOpen={vi.fn()} onCopy={vi.fn()} extraAction={<AddToAssetsButton item={second} onAdd={vi.fn()} />} />
      </AppProviders>,
    );
    expect(await screen.findByRole('button', { name: i18n.t('common.copy', { lng: 'zh-CN' }) })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: i18n.t('common.addToAssets', { lng: 'zh-CN' }) })).toBeInTheDocument();
  });
});
