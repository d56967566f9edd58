import { readFileSync } from 'node:fs';
import type * as net from 'node:net';

// Node's HTTP/2 server over TLS now and then misses the end of a connection whose peer went
// away while a stream's body was held back: the kernel has dropped the connection, but the
// socket never emits "close", so its streams never end. The kernel's table is the truth here.

/** "localPort:remotePort" of every TCP connection the kernel still holds, in any state. */
export function kernelConnections(table = '/proc/net/tcp'): Set<string> {
  const out = new Set<string>();
  let text: string;
  try {
    text = readFileSync(table, 'utf8');
  } catch {
    return out;
  }
  for (const line of text.split('\n').slice(1)) {
    const cols = line.trim().split(/\s+/);
    if (cols.length < 3) continue;
    const local = cols[1]!.split(':')[1];
    const remote = cols[2]!.split(':')[1];
    if (local && remote) out.add(`${parseInt(local, 16)}:${parseInt(remote, 16)}`);
  }
  return out;
}

/** Destroys the sockets (each with the "localPort:remotePort" it had when it opened) whose
 * connection the kernel no longer has; returns how many. */
export function reapDeadSockets(sockets: Iterable<[net.Socket, string]>, held = kernelConnections()): number {
  let reaped = 0;
  for (const [s, ports] of sockets) {
    if (s.destroyed || held.has(ports)) continue;
    s.destroy();
    reaped++;
  }
  return reaped;
}
