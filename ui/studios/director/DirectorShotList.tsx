import { Button } from 'antd';
import { Plus, Trash2 } from 'lucide-react';
import { memo } from 'react';

import { mergeClassNames } from '../../app/mergeClassNames';
import type { DirectorShot } from './directorModel';
import { countShotRowRender } from './directorRenderStats';

const ShotRow = memo(function ShotRow({
  shot,
  index,
  selected,
  canDelete,
  onSelect,
  onDelete,
}: {
  shot: DirectorShot;
  index: number;
  selected: boolean;
  canDelete: boolean;
  onSelect(id: string): void;
  onDelete(id: string): void;
}) {
  countShotRowRender();
  return (
    <div
      role="button"
      tabIndex={0}
      data-shot-row={shot.id}
      aria-current={selected}
      onClick={() => onSelect(shot.id)}
      onKeyDown={(e) => e.key === 'Enter' && onSelect(shot.id)}
      className={mergeClassNames(
        'group flex cursor-pointer items-center gap-2 rounded-lg border border-transparent px-3 py-2 transition-colors hover:bg-muted',
        selected && 'border-primary/40 bg-primary/10 hover:bg-primary/10',
      )}
    >
      <div className="min-w-0 flex-1">
        <div className="truncate text-sm font-medium">
          {String(index + 1).padStart(2, '0')} · {shot.title || '未命名镜头'}
        </div>
        <div className="mt-0.5 flex items-center gap-2 text-xs text-muted-foreground">
          <span>{shot.shotType}</span>
          <span>{shot.duration}s</span>
          {shot.status === 'success' && <span className="font-medium text-green-600 dark:text-green-400">已完成</span>}
        </div>
      </div>
      <Button
        size="small"
        type="text"
        aria-label="删除镜头"
        disabled={!canDelete}
        icon={<Trash2 size={14} />}
        onClick={(e) => {
          e.stopPropagation();
          onDelete(shot.id);
        }}
      />
    </div>
  );
});

export function DirectorShotList({
  shots,
  selectedId,
  onSelect,
  onAdd,
  onDelete,
}: {
  shots: DirectorShot[];
  selectedId?: string;
  onSelect(id: string): void;
  onAdd(): void;
  onDelete(id: string): void;
}) {
  return (
    <section className="flex w-72 shrink-0 flex-col rounded-xl border border-border bg-card" data-director-shots>
      <h3 className="px-4 pb-2 pt-3 text-sm font-semibold">镜头表</h3>
      <div className="flex-1 space-y-1 overflow-y-auto px-2">
        {shots.map((shot, index) => (
          <ShotRow
            key={shot.id}
            shot={shot}
            index={index}
            selected={shot.id === selectedId}
            canDelete={shots.length > 1}
            onSelect={onSelect}
            onDelete={onDelete}
          />
        ))}
      </div>
      <div className="p-2">
        <Button block icon={<Plus size={14} />} onClick={onAdd}>
          添加镜头
        </Button>
      </div>
    </section>
  );
}
