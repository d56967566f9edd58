import { Button, Tooltip } from 'antd';
import { Plus } from 'lucide-react';
import { memo } from 'react';

import { mergeClassNames } from '../../app/mergeClassNames';
import type { DirectorProject } from './directorModel';

interface Entry {
  id: string;
  title: string;
  shots: number;
}

/** Only what the list shows, so typing in a shot does not redraw it. */
export function projectEntries(projects: readonly DirectorProject[]): Entry[] {
  return projects.map((p) => ({ id: p.id, title: p.title, shots: p.shots.length }));
}

export const DirectorProjectList = memo(function DirectorProjectList({
  entries,
  currentId,
  onSelect,
  onNew,
}: {
  entries: Entry[];
  currentId?: string;
  onSelect(id: string): void;
  onNew(): void;
}) {
  return (
    <aside className="flex w-60 shrink-0 flex-col border-r border-border bg-card/40" data-director-projects>
      <div className="flex items-center justify-between px-4 pb-2 pt-4">
        <h2 className="text-sm font-semibold">导演台项目</h2>
        <Tooltip title="新建">
          <Button size="small" type="text" aria-label="新建" icon={<Plus size={16} />} onClick={onNew} />
        </Tooltip>
      </div>
      <div className="flex-1 space-y-1 overflow-y-auto px-2 pb-3">
        {entries.length === 0 && <p className="px-2 py-6 text-center text-xs text-muted-foreground">还没有项目</p>}
        {entries.map((e) => (
          <button
            key={e.id}
            type="button"
            data-project-entry={e.id}
            aria-current={e.id === currentId}
            onClick={() => onSelect(e.id)}
            className={mergeClassNames(
              'flex w-full flex-col items-start rounded-lg px-3 py-2 text-left transition-colors hover:bg-muted',
              e.id === currentId && 'bg-primary/10 text-primary hover:bg-primary/15',
            )}
          >
            <span className="w-full truncate text-sm font-medium">{e.title || '未命名分镜'}</span>
            <span className="text-xs text-muted-foreground">{e.shots} 个镜头</span>
          </button>
        ))}
      </div>
    </aside>
  );
});
