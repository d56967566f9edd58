// The process tree under /proc, for tests that look at what the host started.
import { readdirSync, readFileSync } from 'node:fs';

/** Each live process's children, by parent id. */
function childrenByParent(): Map<number, number[]> {
  const parents = new Map<number, number[]>();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      parents.set(ppid, [...(parents.get(ppid) ?? []), Number(name)]);
    } catch {
      // gone
    }
  }
  return parents;
}

export const childrenOf = (pid: number): number[] => childrenByParent().get(pid) ?? [];

/** `pid` and every process below it. */
export function descendantsOf(pid: number): number[] {
  const parents = childrenByParent();
  const out = [pid];
  for (let i = 0; i < out.length; i++) out.push(...(parents.get(out[i]) ?? []));
  return out;
}

/** The web process a host started (its child named by WebKit), if it has one yet. */
export function findWebProcess(hostPid: number): number | undefined {
  for (const pid of childrenOf(hostPid)) {
    try {
      if (readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces')) return pid;
    } catch {
      // gone
    }
  }
  return undefined;
}

/** The web process of this host, so two apps at once are never mixed up. */
export function webProcessOf(hostPid: number): number {
  const pid = findWebProcess(hostPid);
  if (pid === undefined) throw new Error(`no web process under host ${hostPid}`);
  return pid;
}

/** A memory field of /proc/<pid>/status (VmRSS, VmHWM) in MiB; 0 once the process is gone. */
export function statusMib(pid: number, field: 'VmRSS' | 'VmHWM'): number {
  try {
    const line = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith(`${field}:`));
    return line ? Number(line.replace(/\D+/g, '')) / 1024 : 0;
  } catch {
    return 0;
  }
}
