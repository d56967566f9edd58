// The editor benchmark tells a thread's malloc heap from a large buffer by its mapping alone.
import { describe, expect, it } from 'vitest';

import { grownRegions, isThreadHeap } from '../e2e/bench/memoryMaps';

describe('isThreadHeap', () => {
  it.each([
    ['7f42dc000000-7f42dfbce000', true], // on a 64 MiB boundary, 59 MiB mapped
    ['7f4284000000-7f4288000000', true], // a full 64 MiB heap
    ['7f423bfff000-7f4240000000', false], // a 4096 x 4096 buffer: 64 MiB and its header page
    ['7f4284000000-7f428c000000', false], // aligned but 128 MiB: two regions merged
    ['55b188d07000-55b18fb94000', false], // the main heap
  ])('%s: %s', (range, expected) => {
    expect(isThreadHeap(range)).toBe(expected);
  });
});

describe('grownRegions', () => {
  it('lists regions that grew by the minimum or more, largest first, new ones counting in full', () => {
    const before = new Map([
      ['7f4284000000-7f4288000000', 10 * 1024],
      ['7f0000001000-7f0004002000', 64 * 1024],
    ]);
    const now = new Map([
      ['7f4284000000-7f4288000000', 50 * 1024],
      ['7f0000001000-7f0004002000', 64 * 1024],
      ['7f423bfff000-7f4240000000', 64 * 1024],
      ['7f5000000000-7f5001000000', 8 * 1024],
    ]);
    expect(grownRegions(before, now)).toEqual([
      { mib: 64, threadHeap: false },
      { mib: 40, threadHeap: true },
    ]);
  });

  it('weighs a region against what it overlapped at the start, so a heap whose end moved or a merged mapping counts only its growth', () => {
    const before = new Map([
      ['55b188d07000-55b18a000000', 35 * 1024], // the main heap
      ['7f3000001000-7f3004002000', 64 * 1024],
      ['7f3004002000-7f3005000000', 10 * 1024],
    ]);
    const now = new Map([
      ['55b188d07000-55b18c000000', 50 * 1024], // grew by 15
      ['7f2ffc000000-7f3005000000', 150 * 1024], // a 64 MiB buffer mapped just below the two, which merged
    ]);
    expect(grownRegions(before, now, 10)).toEqual([
      { mib: 76, threadHeap: false },
      { mib: 15, threadHeap: false },
    ]);
  });
});
