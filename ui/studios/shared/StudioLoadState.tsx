import { Button, Spin } from 'antd';
import { TriangleAlert } from 'lucide-react';

export function StudioLoading({ text }: { text: string }) {
  return (
    <div className="flex h-full items-center justify-center gap-3 text-sm text-muted-foreground" data-studio-loading>
      <Spin size="small" />
      {text}
    </div>
  );
}

/** The failed load: the page works in memory, and says so until a retry succeeds. */
export function StudioLoadFailed({ text, onRetry }: { text: string; onRetry(): void }) {
  return (
    <div role="alert" data-studio-load-failed className="flex items-center gap-3 rounded-lg border border-red-300 bg-red-50 px-4 py-2 text-sm text-red-700 dark:border-red-900 dark:bg-red-950/40 dark:text-red-300">
      <TriangleAlert size={16} className="shrink-0" />
      <span className="flex-1">{text}</span>
      <Button size="small" onClick={onRetry}>
        重试
      </Button>
    </div>
  );
}
