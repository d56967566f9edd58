import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { Component, type ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { AppProviders } from './AppProviders';
import { i18n, setLanguage } from './i18n';
import { lazyPage } from './lazyPage';

const Waiting = () => <div role="status">waiting</div>;
const Loaded = ({ name }: { name: string }) => <p>page {name}</p>;

class Outer extends Component<{ children: ReactNode }, { error: string | null }> {
  state = { error: null as string | null };
  static getDerivedStateFromError(error: unknown) {
    return { error: String(error) };
  }
  render() {
    return this.state.error ? <p>outer: {this.state.error}</p> : this.props.children;
  }
}

function show(node: ReactNode) {
  return render(
    <AppProviders>
      <Outer>{node}</Outer>
    </AppProviders>,
  );
}

afterEach(async () => {
  await act(async () => setLanguage('zh-CN'));
});

describe('lazyPage', () => {
  it('shows the waiting screen until the chunk has loaded, then the page with its props', async () => {
    let finish!: (c: typeof Loaded) => void;
    const Page = lazyPage(() => new Promise<typeof Loaded>((r) => (finish = r)), Waiting);
    show(<Page name="a" />);
    expect(screen.getByRole('status')).toHaveTextContent('waiting');
    await act(async () => finish(Loaded));
    expect(screen.getByText('page a')).toBeInTheDocument();
    expect(screen.queryByRole('status')).toBeNull();
  });

  it.each(['zh-CN', 'en-US'] as const)('a chunk that fails to load shows the error in %s; retry loads it again', async (language) => {
    await act(async () => setLanguage(language));
    const load = vi.fn<() => Promise<typeof Loaded>>().mockRejectedValueOnce(new TypeError('Importing a module script failed.')).mockResolvedValue(Loaded);
    const Page = lazyPage(load, Waiting);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    show(<Page name="b" />);
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent(i18n.getFixedT(language)('common.pageLoadFailed'));
    const retry = within(alert).getByRole('button');
    // The widget set spaces out a two-character Chinese label.
    expect(retry.textContent?.replace(/\s/g, '')).toBe(i18n.getFixedT(language)('common.retry').replace(/\s/g, ''));
    fireEvent.click(retry);
    expect(await screen.findByText('page b')).toBeInTheDocument();
    expect(load).toHaveBeenCalledTimes(2);
    vi.mocked(console.error).mockRestore();
  });

  it('leaves an error of the page itself to the boundaries above', async () => {
    const Broken = () => {
      throw new Error('page bug');
    };
    const Page = lazyPage(async () => Broken, Waiting);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    show(<Page />);
    expect(await screen.findByText('outer: Error: page bug')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
    vi.mocked(console.error).mockRestore();
  });

  it('prefetch loads the chunk once; the visit then shows the page without loading again', async () => {
    const load = vi.fn(async () => Loaded);
    const Page = lazyPage(load, Waiting);
    Page.prefetch();
    Page.prefetch();
    await act(async () => {});
    show(<Page name="c" />);
    expect(await screen.findByText('page c')).toBeInTheDocument();
    expect(load).toHaveBeenCalledTimes(1);
  });
});
