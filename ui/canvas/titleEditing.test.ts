import { describe, expect, it } from 'vitest';

import { titleAfterEdit } from './titleEditing';

describe('finishing a title edit', () => {
  it.each([
    ['Old', 'New', 'New'],
    ['Old', '  New title  ', 'New title'],
    ['Old', '   ', undefined],
    ['Old', '', undefined],
    ['Old', ' Old ', undefined],
    ['', '未命名画布', '未命名画布'],
  ])('%j edited to %j gives %j', (current, draft, expected) => {
    expect(titleAfterEdit(current, draft)).toBe(expected);
  });
});
