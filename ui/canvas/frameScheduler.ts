// Applies the latest of many proposals once per animation frame.
export interface FrameScheduler<T> {
  schedule(value: T): void;
  cancel(): void;
  /** Applies a waiting proposal now. */
  flush(): void;
}

export function createFrameScheduler<T>(apply: (value: T) => void): FrameScheduler<T> {
  let handle: number | undefined;
  let latest: { value: T } | undefined;
  const run = () => {
    handle = undefined;
    const next = latest;
    latest = undefined;
    if (next) apply(next.value);
  };
  return {
    schedule(value) {
      latest = { value };
      if (handle === undefined) handle = requestAnimationFrame(run);
    },
    cancel() {
      if (handle !== undefined) cancelAnimationFrame(handle);
      handle = undefined;
      latest = undefined;
    },
    flush() {
      if (handle !== undefined) cancelAnimationFrame(handle);
      run();
    },
  };
}
