// A small W3C WebDriver client over fetch, enough to drive the app's real window through
// WebKitWebDriver.
export class WebDriverError extends Error {
  constructor(
    readonly error: string,
    message: string,
  ) {
    super(`${error}: ${message}`);
  }
}

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

async function call<T>(base: string, method: string, path: string, body?: unknown): Promise<T> {
  const res = await fetch(base + path, {
    method,
    headers: body === undefined ? undefined : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  let parsed: { value?: unknown } = {};
  try {
    parsed = text ? JSON.parse(text) : {};
  } catch {
    throw new WebDriverError('invalid response', text.slice(0, 200));
  }
  const value = parsed.value as { error?: string; message?: string } | undefined;
  if (!res.ok || (value && typeof value === 'object' && 'error' in value && value.error)) {
    throw new WebDriverError(value?.error ?? String(res.status), value?.message ?? text.slice(0, 200));
  }
  return parsed.value as T;
}

export class Session {
  constructor(
    readonly driverUrl: string,
    readonly id: string,
  ) {}

  private cmd<T>(method: string, path: string, body?: unknown) {
    return call<T>(this.driverUrl, method, `/session/${this.id}${path}`, body);
  }

  static async create(driverUrl: string, binary: string, args: string[] = []): Promise<Session> {
    const value = await call<{ sessionId: string }>(driverUrl, 'POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    });
    return new Session(driverUrl, value.sessionId);
  }

  navigate(url: string) {
    return this.cmd<null>('POST', '/url', { url });
  }
  currentUrl() {
    return this.cmd<string>('GET', '/url');
  }
  title() {
    return this.cmd<string>('GET', '/title');
  }
  refresh() {
    return this.cmd<null>('POST', '/refresh', {});
  }
  execute<T = unknown>(script: string, args: unknown[] = []) {
    return this.cmd<T>('POST', '/execute/sync', { script, args });
  }
  /** Runs an async function body; `arguments[arguments.length - 1]` is the callback. */
  executeAsync<T = unknown>(script: string, args: unknown[] = []) {
    return this.cmd<T>('POST', '/execute/async', { script, args });
  }
  /** Evaluates an async expression in the page and returns its value (errors come back as text). */
  async evalAsync<T = unknown>(body: string, args: unknown[] = []): Promise<T> {
    const out = await this.executeAsync<{ ok: boolean; value?: T; failure?: string }>(
      `const done = arguments[arguments.length - 1];
       (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
         .then((value) => done({ ok: true, value }), (e) => done({ ok: false, failure: String(e && e.message !== undefined ? e.message : e) }));`,
      args,
    );
    if (!out.ok) throw new Error(out.failure);
    return out.value as T;
  }
  async findElement(css: string): Promise<string> {
    const v = await this.cmd<Record<string, string>>('POST', '/element', { using: 'css selector', value: css });
    return v[ELEMENT_KEY];
  }
  elementText(id: string) {
    return this.cmd<string>('GET', `/element/${id}/text`);
  }
  click(id: string) {
    return this.cmd<null>('POST', `/element/${id}/click`, {});
  }
  /** Types into an element; for a file input, the text is the files' paths, one a line. */
  sendKeys(id: string, text: string) {
    return this.cmd<null>('POST', `/element/${id}/value`, { text });
  }
  windowRect() {
    return this.cmd<Rect>('GET', '/window/rect');
  }
  setWindowRect(rect: Partial<Rect>) {
    return this.cmd<Rect>('POST', '/window/rect', rect);
  }
  setTimeouts(t: { script?: number; pageLoad?: number; implicit?: number }) {
    return this.cmd<null>('POST', '/timeouts', t);
  }
  /** W3C input actions (pointer, wheel, key sources), then releases every held input. */
  async performActions(actions: unknown[]) {
    await this.cmd<null>('POST', '/actions', { actions });
    await this.cmd<null>('DELETE', '/actions');
  }
  async screenshot(): Promise<Buffer> {
    return Buffer.from(await this.cmd<string>('GET', '/screenshot'), 'base64');
  }
  async close() {
    try {
      await call(this.driverUrl, 'DELETE', `/session/${this.id}`);
    } catch {
      // the app may already be gone
    }
  }
  /** Polls until fn returns a truthy value. */
  async waitFor<T>(fn: () => Promise<T>, { timeoutMs = 15000, intervalMs = 100, what = 'condition' } = {}): Promise<T> {
    const end = Date.now() + timeoutMs;
    let last: unknown;
    while (Date.now() < end) {
      try {
        const v = await fn();
        if (v) return v;
      } catch (e) {
        last = e;
      }
      await new Promise((r) => setTimeout(r, intervalMs));
    }
    throw new Error(`timed out waiting for ${what}${last ? `: ${String(last)}` : ''}`);
  }

  /**
   * Waits until `count` reaches `target`, however long that takes while it keeps growing: the
   * bound is on a stall (no growth for `stallMs`), so long work on a slow machine is not cut off.
   */
  async waitForCount(count: () => Promise<number>, target: number, { stallMs = 15000, intervalMs = 100, what = 'count' } = {}): Promise<void> {
    let best = -1;
    let grewAt = Date.now();
    for (;;) {
      const n = await count();
      if (n >= target) return;
      if (n > best) {
        best = n;
        grewAt = Date.now();
      } else if (Date.now() - grewAt > stallMs) {
        throw new Error(`timed out waiting for ${what}: stuck at ${best} of ${target}`);
      }
      await new Promise((r) => setTimeout(r, intervalMs));
    }
  }
}
