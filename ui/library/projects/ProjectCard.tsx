import { Check, Download, Pencil, Trash2, X } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useStore } from 'zustand';

import { useResolvedLanguage } from '../../app/i18n';
import { useCanvasStore } from '../../canvas-model/canvasStore';
import type { CanvasProject } from '../../canvas-model/types';
import type { ProjectListUiStore } from './projectListUiStore';

export interface ProjectCardProps {
  project: CanvasProject;
  ui: ProjectListUiStore;
  onOpen(id: string): void;
  onExport(project: CanvasProject): void;
}

const iconButton = 'inline-flex h-8 w-8 items-center justify-center rounded-md text-muted-foreground hover:bg-accent hover:text-foreground';

export function ProjectCard({ project, ui, onOpen, onExport }: ProjectCardProps) {
  const { t } = useTranslation();
  const language = useResolvedLanguage();
  const editing = useStore(ui, (s) => s.editingProjectId === project.id);
  const draft = useStore(ui, (s) => s.editingProjectTitle);
  const ticked = useStore(ui, (s) => s.selectedProjectIds.includes(project.id));
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (editing) input.current?.focus();
  }, [editing]);

  const saveName = () => {
    useCanvasStore.getState().renameProject(project.id, ui.getState().editingProjectTitle);
    ui.getState().stopEditingProject();
  };
  const updated = new Intl.DateTimeFormat(language, { month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit' }).format(new Date(project.updatedAt));
  const stop = (e: React.SyntheticEvent) => e.stopPropagation();

  return (
    <article
      data-project-card={project.id}
      role="button"
      tabIndex={0}
      onClick={() => {
        if (!editing) onOpen(project.id);
      }}
      onKeyDown={(e) => {
        if (!editing && e.key === 'Enter' && e.target === e.currentTarget) onOpen(project.id);
      }}
      className="group flex min-h-[148px] cursor-pointer flex-col gap-3 rounded-xl border border-border bg-card p-4 text-card-foreground shadow-sm transition-colors hover:border-primary/50"
    >
      <div className="flex items-start gap-3">
        <input
          type="checkbox"
          className="mt-1 h-4 w-4 shrink-0 accent-primary"
          aria-label={t('canvas.project.select', { name: project.title })}
          checked={ticked}
          onClick={stop}
          onChange={(e) => ui.getState().toggleSelectedProjectId(project.id, e.target.checked)}
        />
        <div className="min-w-0 flex-1">
          {editing ? (
            <input
              ref={input}
              data-project-title-input
              className="w-full rounded-md border border-border bg-background px-2 py-1 text-base font-semibold outline-none focus:border-primary"
              value={draft}
              onClick={stop}
              onChange={(e) => ui.getState().setEditingProjectTitle(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') saveName();
              }}
            />
          ) : (
            <h3 className="truncate text-base font-semibold" title={project.title}>
              {project.title}
            </h3>
          )}
          <p className="mt-1 text-sm text-muted-foreground">
            {t('canvas.project.stats', { nodes: project.nodes.length, connections: project.connections.length })}
          </p>
        </div>
        <div className="flex shrink-0 items-center gap-0.5" onClick={stop}>
          {editing ? (
            <>
              <button type="button" className={iconButton} title={t('canvas.project.saveName')} aria-label={t('canvas.project.saveName')} onClick={saveName}>
                <Check size={16} aria-hidden />
              </button>
              <button
                type="button"
                className={iconButton}
                title={t('canvas.project.cancelRename')}
                aria-label={t('canvas.project.cancelRename')}
                onClick={() => ui.getState().stopEditingProject()}
              >
                <X size={16} aria-hidden />
              </button>
            </>
          ) : (
            <>
              <button type="button" data-action="export" className={iconButton} title={t('canvas.project.export')} aria-label={t('canvas.project.export')} onClick={() => onExport(project)}>
                <Download size={16} aria-hidden />
              </button>
              <button
                type="button"
                data-action="rename"
                className={iconButton}
                title={t('canvas.project.rename')}
                aria-label={t('canvas.project.rename')}
                onClick={() => ui.getState().startEditingProject(project.id, project.title)}
              >
                <Pencil size={16} aria-hidden />
              </button>
              <button
                type="button"
                data-action="delete"
                className={`${iconButton} hover:text-red-500`}
                title={t('canvas.project.delete')}
                aria-label={t('canvas.project.delete')}
                onClick={() => ui.getState().setDeleteProjectIds([project.id])}
              >
                <Trash2 size={16} aria-hidden />
              </button>
            </>
          )}
        </div>
      </div>
      <p className="mt-auto text-xs text-muted-foreground">{t('canvas.project.updated', { date: updated })}</p>
    </article>
  );
}
