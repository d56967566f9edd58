// A stand-in for the host's "http" command family in Node: the page's real shellFetch talks to
// it over the bridge's wire form (raw request bytes, chunks ending in a flag byte, cancel), and it
// sends real HTTPS requests to the server kit with the kit's CA. Texts are the host's own.
import * as https from 'node:https';
import type { IncomingMessage } from 'node:http';
import type { Kit } from '../server-kit';

interface Pending {
  method: string;
  url: string;
  headers: [string, string][];
  body?: Buffer;
  request?: ReturnType<typeof https.request>;
  cancelled?: boolean;
  rejectSend?: (text: string) => void;
}

interface OpenBody {
  response: IncomingMessage;
  iterator: AsyncIterator<Buffer>;
  // Set once a body stream has carried everything: the next read gives the end or the failure.
  finished?: boolean;
  failure?: string;
}

export interface KitHost {
  /** Commands seen, in order (names without the family prefix). */
  commands: string[];
  uninstall(): void;
}

const CANCELED = 'Request canceled';

export function installKitHost(kit: Kit): KitHost {
  let next = 1;
  const pending = new Map<number, Pending>();
  const bodies = new Map<number, OpenBody>();
  const commands: string[] = [];

  const handlers: Record<string, (args: unknown, options?: { headers?: Record<string, string> }) => unknown> = {
    fetch(args, options) {
      let config: { method: string; url: string; headers: [string, string][] };
      let body: Buffer | undefined;
      if (args instanceof Uint8Array || args instanceof ArrayBuffer) {
        body = Buffer.from(args instanceof ArrayBuffer ? new Uint8Array(args) : args);
        config = JSON.parse(options?.headers?.clientConfig ?? '{}');
      } else {
        const a = args as { clientConfig: typeof config; bodyLength?: number };
        if (a.bodyLength) throw 'streamed request bodies are not served by the test host';
        config = a.clientConfig;
      }
      if (!/^https:\/\//i.test(config.url)) throw `url not allowed on the configured scope: ${config.url}`;
      const rid = next++;
      pending.set(rid, { method: config.method, url: config.url, headers: config.headers, body });
      return rid;
    },
    fetch_send(args) {
      const { rid } = args as { rid: number };
      const p = pending.get(rid);
      if (!p) throw `The resource id ${rid} is invalid.`;
      if (p.cancelled) throw CANCELED;
      return new Promise((resolve, reject) => {
        p.rejectSend = reject;
        const headers: Record<string, string> = {};
        for (const [k, v] of p.headers) headers[k] = v;
        const request = https.request(p.url, { method: p.method, headers, ca: kit.caPem, agent: false });
        p.request = request;
        request.on('error', (error) => reject(p.cancelled ? CANCELED : `error sending request: ${error.message}`));
        request.on('response', (response) => {
          pending.delete(rid);
          const bodyRid = next++;
          bodies.set(bodyRid, { response, iterator: response[Symbol.asyncIterator]() as AsyncIterator<Buffer> });
          const list: [string, string][] = [];
          for (let i = 0; i < response.rawHeaders.length; i += 2) list.push([response.rawHeaders[i].toLowerCase(), response.rawHeaders[i + 1]]);
          resolve({ status: response.statusCode ?? 0, statusText: response.statusMessage ?? '', url: p.url, headers: list, rid: bodyRid });
        });
        request.end(p.body);
      });
    },
    fetch_cancel(args) {
      const { rid } = args as { rid: number };
      const p = pending.get(rid);
      if (p) {
        p.cancelled = true;
        p.request?.destroy();
        p.rejectSend?.(CANCELED);
      }
      return null;
    },
    // The whole body as one stream, as the host answers it; its end says nothing of a failure,
    // which the one read after it reports.
    fetch_body_stream(args) {
      const { rid } = args as { rid: number };
      const open = bodies.get(rid);
      if (!open) throw `The resource id ${rid} is invalid.`;
      return new ReadableStream<Uint8Array>({
        async pull(c) {
          let step: IteratorResult<Buffer>;
          try {
            step = await open.iterator.next();
          } catch (error) {
            open.failure = `error decoding response body: ${(error as Error).message}`;
            c.close();
            return;
          }
          if (step.done) {
            open.finished = true;
            c.close();
          } else c.enqueue(new Uint8Array(step.value));
        },
        cancel() {
          open.response.destroy();
        },
      });
    },
    // The stream above reads at the page's pace already: credit changes nothing here.
    fetch_body_credit(args) {
      const { rid } = args as { rid: number };
      if (!bodies.has(rid)) throw `The resource id ${rid} is invalid.`;
      return null;
    },
    async fetch_read_body(args) {
      const { rid } = args as { rid: number };
      const open = bodies.get(rid);
      if (!open) throw `The resource id ${rid} is invalid.`;
      if (open.failure || open.finished) {
        bodies.delete(rid);
        if (open.failure) throw open.failure;
        return new Uint8Array([1]).buffer;
      }
      let step: IteratorResult<Buffer>;
      try {
        step = await open.iterator.next();
      } catch (error) {
        bodies.delete(rid);
        throw `error decoding response body: ${(error as Error).message}`;
      }
      if (step.done) {
        bodies.delete(rid);
        return new Uint8Array([1]).buffer;
      }
      const out = new Uint8Array(step.value.length + 1);
      out.set(step.value);
      return out.buffer;
    },
    fetch_cancel_body(args) {
      const { rid } = args as { rid: number };
      bodies.get(rid)?.response.destroy();
      bodies.delete(rid);
      return null;
    },
  };

  const bridge = {
    invoke: async (cmd: string, args: unknown, options?: { headers?: Record<string, string> }) => {
      const name = cmd.replace('plugin:http|', '');
      commands.push(name);
      const handler = handlers[name];
      if (!cmd.startsWith('plugin:http|') || !handler) throw `Command ${cmd} not found`;
      return handler(args, options);
    },
    transformCallback: () => 0,
    unregisterCallback: () => {},
    metadata: { currentWindow: { label: 'main' } },
  };
  const scope = globalThis as unknown as { window?: unknown };
  const before = scope.window;
  scope.window = { __VELMORA_BRIDGE__: bridge, __VELMORA_SHELL__: true };
  return {
    commands,
    uninstall() {
      for (const open of bodies.values()) open.response.destroy();
      scope.window = before;
    },
  };
}
