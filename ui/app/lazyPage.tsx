// Pages whose code loads the first time they are shown, so start-up runs only the sign-in page,
// the gate and the frame. While a page's chunk loads its waiting screen shows; a chunk that
// fails to load shows an error with a retry.
import { Button } from 'antd';
import { Component, lazy, Suspense, useState, type ComponentType, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

class PageLoadError extends Error {
  constructor(readonly cause: unknown) {
    super(`page chunk failed to load: ${String(cause)}`);
  }
}

export interface LazyPage<P extends object> {
  (props: P): ReactNode;
  /** Fetches and runs the page's code without showing it; failures are left for the visit. */
  prefetch(): void;
}

function PageLoadFailed({ onRetry }: { onRetry: () => void }) {
  const { t } = useTranslation();
  return (
    <div role="alert" data-page-load-failed className="flex h-full w-full flex-col items-center justify-center gap-3 p-8 text-sm">
      <p>{t('common.pageLoadFailed')}</p>
      <Button onClick={onRetry}>{t('common.retry')}</Button>
    </div>
  );
}

// Catches only a failed chunk; errors of the page itself go on to the router's handling.
class PageLoadBoundary extends Component<{ children: ReactNode; onRetry: () => void }, { failed: boolean }> {
  state = { failed: false };
  static getDerivedStateFromError(error: unknown) {
    if (error instanceof PageLoadError) return { failed: true };
    throw error;
  }
  render() {
    return this.state.failed ? <PageLoadFailed onRetry={this.props.onRetry} /> : this.props.children;
  }
}

/** A page component that loads `load` on first render, showing `Waiting` meanwhile. */
export function lazyPage<P extends object>(load: () => Promise<ComponentType<P>>, Waiting: ComponentType): LazyPage<P> {
  let pending: Promise<{ default: ComponentType<P> }> | null = null;
  const start = () => {
    pending ??= load().then(
      (page) => ({ default: page }),
      (error: unknown) => {
        pending = null;  // the next attempt loads again
        throw new PageLoadError(error);
      },
    );
    return pending;
  };
  const makeLazy = () => lazy(start) as unknown as ComponentType<P>;
  let Loaded = makeLazy();

  function Page(props: P) {
    const [attempt, setAttempt] = useState(0);
    const retry = () => {
      Loaded = makeLazy();
      setAttempt((n) => n + 1);
    };
    return (
      <PageLoadBoundary key={attempt} onRetry={retry}>
        <Suspense fallback={<Waiting />}>
          <Loaded {...props} />
        </Suspense>
      </PageLoadBoundary>
    );
  }
  Page.prefetch = () => void start().catch(() => {});
  return Page;
}
