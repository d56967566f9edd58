// A cell of a studio's results: pending until its request settles.
export type SlotStatus = 'pending' | 'success' | 'failed';

export interface StudioSlot<R> {
  id: string;
  status: SlotStatus;
  result?: R;
  error?: string;
}

export const errorMessage = (error: unknown, fallback: string): string =>
  (error instanceof Error && error.message) || (typeof error === 'string' && error) || fallback;
