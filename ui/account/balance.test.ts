import { describe, expect, it } from 'vitest';

import { balanceTooltip, formatBalance, parseBalance } from './balance';

describe('balance display', () => {
  it.each([
    ['12.5', '12.50'],
    [1234.56789, '1,234.5679'],
    [0, '0.00'],
    [-3, '-3.00'],
    ['  7 ', '7.00'],
    [1e6, '1,000,000.00'],
    ['', '暂不可用'],
    ['   ', '暂不可用'],
    [null, '暂不可用'],
    [undefined, '暂不可用'],
    ['abc', '暂不可用'],
    ['12abc', '暂不可用'],
    [Number.NaN, '暂不可用'],
    [Number.POSITIVE_INFINITY, '暂不可用'],
    [true, '暂不可用'],
    [{}, '暂不可用'],
  ])('%j shows %s', (value, shown) => {
    expect(formatBalance(value)).toBe(shown);
  });

  it('says when the balance cannot be read, else gives the amount', () => {
    expect(balanceTooltip('x')).toBe('暂时无法读取余额');
    expect(balanceTooltip(null)).toBe('暂时无法读取余额');
    expect(balanceTooltip('12.5')).toBe('剩余额度：12.50');
    expect(parseBalance('12.5')).toBe(12.5);
  });
});
