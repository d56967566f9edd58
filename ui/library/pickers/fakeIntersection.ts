// The page's intersection observer, seen from a test: the end of a list comes into view on demand.
export const sentinels = {
  inViewFromStart: false,
  margins: [] as string[],
  live: new Set<{ fire(visible: boolean): void }>(),
  reset() {
    this.inViewFromStart = false;
    this.margins = [];
    this.live.clear();
  },
  show(visible: boolean) {
    for (const o of this.live) o.fire(visible);
  },
};
export class FakeIntersectionObserver {
  private target: Element | null = null;
  constructor(
    private readonly callback: IntersectionObserverCallback,
    options: IntersectionObserverInit = {},
  ) {
    sentinels.margins.push(options.rootMargin ?? '');
  }
  fire(visible: boolean) {
    if (this.target) this.callback([{ isIntersecting: visible, target: this.target } as IntersectionObserverEntry], this as unknown as IntersectionObserver);
  }
  observe(target: Element) {
    this.target = target;
    sentinels.live.add(this);
    if (sentinels.inViewFromStart) queueMicrotask(() => this.fire(true));
  }
  unobserve() {}
  disconnect() {
    sentinels.live.delete(this);
  }
  takeRecords() {
    return [];
  }
}
