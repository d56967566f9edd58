import type { ReactNode } from 'react';

import { AppHeader } from './AppHeader';

export { AppHeader } from './AppHeader';

/** Header on top, the routed page below; pages scroll inside themselves. */
export function AppLayout({ children }: { children: ReactNode }) {
  return (
    <div className="flex h-dvh flex-col overflow-hidden bg-background text-foreground">
      <AppHeader />
      <main className="min-h-0 flex-1 overflow-hidden">{children}</main>
    </div>
  );
}
