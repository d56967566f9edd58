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

export interface GrownRegion {
  mib: number;
  /** A malloc heap of one of the engine's threads rather than one large buffer. */
  threadHeap: boolean;
}

const heapMax = 64n << 20n;
// glibc gives each thread beyond the first a heap of at most 64 MiB, mapped at a 64 MiB boundary;
// a large buffer is mapped on its own with a header page, so it never fits that shape.
export function isThreadHeap(range: string): boolean {
  const [start, end] = range.split('-').map((h) => BigInt(`0x${h}`));
  return start % heapMax === 0n && end - start <= heapMax;
}

const bounds = (range: string) => range.split('-').map((h) => BigInt(`0x${h}`));

/**
 * Growth in MiB of every region that grew by at least `minMib`, largest first. A region is weighed
 * against the regions of the start that it overlaps: the main heap's end moves as it grows, and a
 * new mapping next to an old one merges with it, so the same range rarely holds twice.
 */
export function grownRegions(before: Regions, now: Regions, minMib = 32): GrownRegion[] {
  const earlier = [...before].map(([range, kib]) => ({ bounds: bounds(range), kib }));
  const grown: GrownRegion[] = [];
  for (const [range, kib] of now) {
    const [start, end] = bounds(range);
    const had = earlier.filter(({ bounds: [s, e] }) => s < end && e > start).reduce((sum, r) => sum + r.kib, 0);
    const mib = (kib - had) / 1024;
    if (mib >= minMib) grown.push({ mib: Math.round(mib), threadHeap: isThreadHeap(range) });
  }
  return grown.sort((a, b) => b.mib - a.mib);
}
