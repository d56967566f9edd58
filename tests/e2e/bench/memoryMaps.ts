// Which of a process's anonymous memory regions grew between two readings of /proc/<pid>/smaps:
// large engine buffers (decoded pictures, surfaces, textures) show as regions of their own size.
import { readFileSync } from 'node:fs';

export type Regions = Map<string, number>;

/** Resident KiB of each anonymous region, by address range. */
export function anonymousRegions(pid: number): Regions {
  const regions: Regions = new Map();
  let range: string | null = null;
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const head = /^([0-9a-f]+-[0-9a-f]+) \S+ \S+ \S+ \S+(?:\s+(.*))?$/.exec(line);
    if (head) {
      const name = head[2]?.trim() ?? '';
      range = name === '' || name === '[heap]' ? head[1] : null;
    } else if (range && line.startsWith('Rss:')) {
      regions.set(range, Number(line.replace(/\D+/g, '')));
    }
  }
  return regions;
}

/** Growth in MiB of every region that grew by at least `minMib`, largest first. */
export function grownRegions(before: Regions, now: Regions, minMib = 32): number[] {
  const grown: number[] = [];
  for (const [range, kib] of now) {
    const mib = (kib - (before.get(range) ?? 0)) / 1024;
    if (mib >= minMib) grown.push(Math.round(mib));
  }
  return grown.sort((a, b) => b - a);
}
