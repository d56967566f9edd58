/**
 * The slot each row in view is drawn in, by row key. A row that stays keeps its slot; a row that
 * comes into view takes the lowest slot that no row in view holds, so one leaving hands its
 * elements to one arriving. Slots are the React keys of the rows: scrolling updates the mounted
 * rows rather than building and tearing down a screenful of cards per page.
 */
export function rowSlots(before: ReadonlyMap<string, number>, keys: readonly string[]): Map<string, number> {
  const slots = new Map<string, number>();
  const taken = new Set<number>();
  for (const key of keys) {
    const slot = before.get(key);
    if (slot !== undefined && !taken.has(slot)) {
      slots.set(key, slot);
      taken.add(slot);
    }
  }
  let free = 0;
  for (const key of keys) {
    if (slots.has(key)) continue;
    while (taken.has(free)) free += 1;
    slots.set(key, free);
    taken.add(free);
  }
  return slots;
}
