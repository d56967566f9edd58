import type { ReactNode } from 'react';

export interface StorageStatCardProps {
  icon: ReactNode;
  label: string;
  value: string;
  hint: string;
}

export function StorageStatCard({ icon, label, value, hint }: StorageStatCardProps) {
  return (
    <div className="flex items-start gap-3 rounded-lg border border-border bg-card p-4" data-storage-card>
      <span className="mt-0.5 text-muted-foreground">{icon}</span>
      <div className="min-w-0">
        <div className="text-xs text-muted-foreground">{label}</div>
        <div className="mt-1 text-xl font-semibold tabular-nums" data-storage-value>
          {value}
        </div>
        <div className="mt-1 text-xs text-muted-foreground">{hint}</div>
      </div>
    </div>
  );
}
