// A plain-http reverse proxy of the tests' own in front of a WebDAV share: it adds the CORS
// headers a share for the page must send (rclone sends none), answers preflights, and injects
// faults into chosen requests: a status, a request or response body cut mid-way, an answer held
// back, a short but cleanly ended body, a PROPFIND answered by a broken or huge multistatus.
// Bodies stream through, so an upload can be cut while it is sent.
import * as http from 'node:http';
import type { AddressInfo } from 'node:net';

import { webdavCorsHeaders } from './webdav';

export type WebdavFault =
  | { kind: 'status'; status: number }
  /** The upload reaches the share only up to this many bytes; then both connections break. */
  | { kind: 'cutRequest'; afterBytes: number }
  /** The answer's body breaks off after this many bytes. */
  | { kind: 'cutResponse'; afterBytes: number }
  /** The body ends cleanly after this many bytes, its length adjusted: a short file, not a broken one. */
  | { kind: 'shorten'; toBytes: number }
  /** Nothing is answered for this long. */
  | { kind: 'holdHead'; ms: number }
  /** The head goes out, the body only after this long. */
  | { kind: 'holdBody'; ms: number }
  | { kind: 'multistatus'; body: 'malformed' | 'huge' }
  /** Nothing is answered until the promise settles. */
  | { kind: 'gate'; until: Promise<unknown> }
  /** The answer goes through without its Content-Type. */
  | { kind: 'untyped' };

export interface FaultRule {
  method?: string;
  /** Matched against the request's path (decoded). */
  path?: RegExp;
  /** Applies to the n-th matching request only (1-based); every matching one when absent. */
  nth?: number;
  fault: WebdavFault;
}

export interface ProxiedRequest {
  method: string;
  path: string;
  status: number;
  fault?: WebdavFault['kind'];
}

export interface WebdavProxy {
  url: string;
  requests: ProxiedRequest[];
  inject(rule: FaultRule): void;
  clear(): void;
  close(): Promise<void>;
}

const hugeMultistatus = () => {
  const entry = '<D:response><D:href>/x</D:href><D:propstat><D:prop/><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>';
  return `<?xml version="1.0"?><D:multistatus xmlns:D="DAV:">${entry.repeat(200_000)}</D:multistatus>`;
};

/** Passes `limit` bytes of `from` on to `to`, then breaks both with `cut`. */
function cutAfter(from: NodeJS.ReadableStream, to: NodeJS.WritableStream, limit: number, cut: () => void): void {
  let passed = 0;
  from.on('data', (piece: Buffer) => {
    const room = limit - passed;
    passed += piece.length;
    if (room > 0) to.write(piece.subarray(0, room));
    if (passed >= limit) cut();
  });
  from.on('end', () => to.end());
}

export async function startWebdavProxy(target: string): Promise<WebdavProxy> {
  const upstream = new URL(target);
  let rules: (FaultRule & { seen: number })[] = [];
  const requests: ProxiedRequest[] = [];

  const pick = (req: http.IncomingMessage): WebdavFault | undefined => {
    const path = decodeURIComponent((req.url ?? '/').split('?')[0]!);
    for (const rule of rules) {
      if (rule.method && rule.method !== req.method) continue;
      if (rule.path && !rule.path.test(path)) continue;
      rule.seen += 1;
      if (rule.nth === undefined || rule.nth === rule.seen) return rule.fault;
    }
    return undefined;
  };

  const server = http.createServer((req, res) => {
    const record: ProxiedRequest = { method: req.method ?? '', path: decodeURIComponent((req.url ?? '/').split('?')[0]!), status: 0 };
    requests.push(record);
    const cors = { ...webdavCorsHeaders };
    if (req.method === 'OPTIONS') {
      record.status = 204;
      res.writeHead(204, cors).end();
      return;
    }
    const fault = pick(req);
    record.fault = fault?.kind;
    if (fault?.kind === 'status') {
      record.status = fault.status;
      req.resume();
      res.writeHead(fault.status, { ...cors, 'content-type': 'text/plain' }).end(`injected ${fault.status}`);
      return;
    }
    if (fault?.kind === 'multistatus') {
      record.status = 207;
      req.resume();
      const body = fault.body === 'huge' ? hugeMultistatus() : '<?xml version="1.0"?><D:multistatus xmlns:D="DAV:"><D:response><D:href>';
      res.writeHead(207, { ...cors, 'content-type': 'application/xml; charset=utf-8' }).end(body);
      return;
    }
    const headers = { ...req.headers, host: upstream.host };
    const forward = http.request({ host: upstream.hostname, port: upstream.port, method: req.method, path: req.url, headers }, (answer) => {
      record.status = answer.statusCode ?? 0;
      // The share's own CORS headers (Apache's) give way: two Allow-Origin lines fail the check.
      const own = Object.entries(answer.headers).filter(([name]) => !name.startsWith('access-control-'));
      const out: http.OutgoingHttpHeaders = { ...Object.fromEntries(own), ...cors };
      if (fault?.kind === 'untyped') delete out['content-type'];
      const send = () => {
        if (fault?.kind === 'shorten') {
          out['content-length'] = String(fault.toBytes);
          res.writeHead(answer.statusCode ?? 502, out);
          let sent = 0;
          answer.on('data', (piece: Buffer) => {
            const room = fault.toBytes - sent;
            if (room > 0) res.write(piece.subarray(0, room));
            sent += piece.length;
          });
          answer.on('end', () => res.end());
          return;
        }
        res.writeHead(answer.statusCode ?? 502, out);
        if (fault?.kind === 'cutResponse') {
          cutAfter(answer, res, fault.afterBytes, () => {
            answer.destroy();
            res.socket?.destroy();
          });
          return;
        }
        if (fault?.kind === 'holdBody') {
          res.flushHeaders();
          setTimeout(() => answer.pipe(res), fault.ms).unref();
          return;
        }
        answer.pipe(res);
      };
      if (fault?.kind === 'holdHead') setTimeout(send, fault.ms).unref();
      else if (fault?.kind === 'gate') void fault.until.finally(send);
      else send();
    });
    forward.on('error', () => res.socket?.destroy());
    if (fault?.kind === 'cutRequest') {
      cutAfter(req, forward, fault.afterBytes, () => {
        record.status = -1;
        forward.destroy();
        req.socket.destroy();
      });
      return;
    }
    req.pipe(forward);
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}${upstream.pathname.replace(/\/$/, '')}`,
    requests,
    inject: (rule) => void rules.push({ ...rule, seen: 0 }),
    clear: () => {
      rules = [];
    },
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
