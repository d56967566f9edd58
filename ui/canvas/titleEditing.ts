/** The title a finished edit gives: the trimmed draft, or nothing (keep the old one) when it is blank or unchanged. */
export function titleAfterEdit(current: string, draft: string): string | undefined {
  const trimmed = draft.trim();
  if (!trimmed || trimmed === current) return undefined;
  return trimmed;
}

/** Canvas units above a node that its title label takes (what floats over a node keeps clear of it). */
export const nodeTitleSpace = 28;
