// A labelled field of the settings tabs, with its optional help line below.
import type { ReactNode } from 'react';

export function SettingsField({ label, help, children, name }: { label: string; help?: string; children: ReactNode; name?: string }) {
  return (
    <div data-preference={name} className="flex min-w-0 flex-col gap-1.5 text-sm">
      <span className="font-medium">{label}</span>
      {children}
      {help && <span className="text-xs text-muted-foreground">{help}</span>}
    </div>
  );
}
