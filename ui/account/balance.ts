// The account's credit as the balance chip shows it. The service sends a number or a numeric text.

export function parseBalance(value: unknown): number | undefined {
  if (value === undefined || value === null || value === '') return undefined;
  if (typeof value !== 'number' && typeof value !== 'string') return undefined;
  const n = typeof value === 'number' ? value : Number(value.trim() === '' ? NaN : value);
  return Number.isFinite(n) ? n : undefined;
}

const balanceFormat = new Intl.NumberFormat('zh-CN', { minimumFractionDigits: 2, maximumFractionDigits: 4 });

export function formatBalance(value: unknown): string {
  const n = parseBalance(value);
  return n === undefined ? '暂不可用' : balanceFormat.format(n);
}

export function balanceTooltip(value: unknown): string {
  return parseBalance(value) === undefined ? '暂时无法读取余额' : `剩余额度：${formatBalance(value)}`;
}
