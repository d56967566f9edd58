import { describe, expect, it } from 'vitest';

import { rowSlots } from './rowSlots';

const slotsOf = (entries: Record<string, number>) => new Map(Object.entries(entries));

describe('row slots', () => {
  it.each<{ name: string; before: Record<string, number>; keys: string; slots: Record<string, number> }>([
    { name: 'the first rows take slots in order', before: {}, keys: 'abc', slots: { a: 0, b: 1, c: 2 } },
    { name: 'a row scrolled in takes the slot of the one that left', before: { a: 0, b: 1, c: 2 }, keys: 'bcd', slots: { b: 1, c: 2, d: 0 } },
    { name: 'two rows in, two out, in any order', before: { a: 0, b: 1, c: 2, d: 3 }, keys: 'cdef', slots: { c: 2, d: 3, e: 0, f: 1 } },
    { name: 'scrolling back up takes the slots the bottom rows gave up', before: { c: 2, d: 3, e: 0, f: 1 }, keys: 'bcde', slots: { b: 1, c: 2, d: 3, e: 0 } },
    { name: 'a jump far away reuses every slot', before: { a: 0, b: 1, c: 2 }, keys: 'xyz', slots: { x: 0, y: 1, z: 2 } },
    { name: 'a window that grows adds a slot', before: { a: 0, b: 1 }, keys: 'abc', slots: { a: 0, b: 1, c: 2 } },
    { name: 'a window that shrinks keeps the slots of the rows that stay', before: { a: 0, b: 1, c: 2 }, keys: 'c', slots: { c: 2 } },
    { name: 'after shrinking, the lowest free slots are taken first', before: { c: 2 }, keys: 'cde', slots: { c: 2, d: 0, e: 1 } },
  ])('$name', ({ before, keys, slots }) => {
    expect(Object.fromEntries(rowSlots(slotsOf(before), keys.split('')))).toEqual(slots);
  });

  it('rows in view never share a slot, and no more slots exist than the widest window had rows', () => {
    let slots = new Map<string, number>();
    let widest = 0;
    // Down a page at a time, a jump, then back up, with the window growing and shrinking.
    const windows = [[0, 5], [2, 7], [3, 9], [40, 46], [44, 49], [43, 45], [10, 17], [9, 16]];
    for (const [from, to] of windows) {
      const keys = Array.from({ length: to - from }, (_, i) => `row${from + i}`);
      widest = Math.max(widest, keys.length);
      const next = rowSlots(slots, keys);
      const held = keys.map((k) => next.get(k) as number);
      expect(new Set(held).size).toBe(keys.length);
      // Every row that stayed in view kept its slot.
      for (const k of keys) if (slots.has(k)) expect(next.get(k)).toBe(slots.get(k));
      expect(Math.max(...held)).toBeLessThan(widest);
      slots = next;
    }
  });
});
