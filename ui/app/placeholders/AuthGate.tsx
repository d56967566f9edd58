import type { ReactNode } from 'react';

/** Stand-in until the account session exists: lets every route through. */
export function AuthGate({ children }: { children: ReactNode }) {
  return <>{children}</>;
}
