/** Year, month and day in the language's own layout; an unreadable date gives empty text. */
export function formatPromptDate(date: string, language: string): string {
  if (!date) return '';
  const time = Date.parse(date);
  if (Number.isNaN(time)) return '';
  return new Intl.DateTimeFormat(language, { year: 'numeric', month: '2-digit', day: '2-digit' }).format(time);
}
