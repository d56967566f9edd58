// CPU time of the app's processes, a figure that load from other programs on the machine does
// not add to (frame intervals it does).
import { readdirSync, readFileSync } from 'node:fs';

/** CPU time (ms) used so far by a process and all its descendants. */
export function treeCpuMs(root: number): number {
  const stats = new Map<number, { ppid: number; ms: number }>();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const text = readFileSync(`/proc/${name}/stat`, 'utf8');
      const f = text.slice(text.lastIndexOf(')') + 2).split(' ');
      // Fields after the name: state ppid ... utime (14th overall) stime (15th); ticks of 10 ms.
      stats.set(Number(name), { ppid: Number(f[1]), ms: (Number(f[11]) + Number(f[12])) * 10 });
    } catch {
      // The process ended meanwhile.
    }
  }
  const inTree = (pid: number): boolean => {
    for (let p = pid, i = 0; p > 1 && i < 64; i += 1) {
      if (p === root) return true;
      p = stats.get(p)?.ppid ?? 0;
    }
    return false;
  };
  let ms = 0;
  for (const [pid, s] of stats) if (inTree(pid)) ms += s.ms;
  return ms;
}
