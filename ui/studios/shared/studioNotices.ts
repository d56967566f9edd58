// Toasts of the studio pages. Results can arrive after their page has gone, so the notifier is
// kept at module level: it belongs to the app's root, which lives as long as the page does.
export interface StudioNotifier {
  success(text: string): unknown;
  error(text: string): unknown;
  info(text: string): unknown;
  warning(text: string): unknown;
}

const consoleNotifier: StudioNotifier = {
  success: (text) => console.info(text),
  error: (text) => console.error(text),
  info: (text) => console.info(text),
  warning: (text) => console.warn(text),
};

let notifier: StudioNotifier = consoleNotifier;

export function setStudioNotifier(next: StudioNotifier | null): void {
  notifier = next ?? consoleNotifier;
}

export const studioNotice: StudioNotifier = {
  success: (text) => notifier.success(text),
  error: (text) => notifier.error(text),
  info: (text) => notifier.info(text),
  warning: (text) => notifier.warning(text),
};

/** A failure's own message when it has one, else the fallback. */
export function failureText(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === 'string' && error) return error;
  return fallback;
}
