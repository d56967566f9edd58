import { App as AntdApp } from 'antd';
import { Download, FolderOpen, Plus, Trash2, Upload } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate, useSearchParams } from 'react-router-dom';
import { useStore } from 'zustand';

import { nextCanvasTitle } from '../../app/pages/homeCards';
import { useCanvasStore } from '../../canvas-model/canvasStore';
import type { CanvasProject } from '../../canvas-model/types';
import { exportProjectsZip, importProjectsZip } from '../archives/projectArchive';
import { DeleteProjectsDialog } from './DeleteProjectsDialog';
import { ProjectCard } from './ProjectCard';
import { listModeOf, projectDestination, projectForMode } from './projectListRules';
import { createProjectListUiStore } from './projectListUiStore';

const button =
  'inline-flex h-9 items-center gap-2 rounded-lg border border-border px-3 text-sm font-medium hover:bg-accent disabled:cursor-not-allowed disabled:opacity-50';
const primaryButton =
  'inline-flex h-9 items-center gap-2 rounded-lg bg-primary px-4 text-sm font-medium text-primary-foreground hover:opacity-90 disabled:cursor-not-allowed disabled:opacity-50';

/** "/canvas": every canvas project, with import, export and deletion. */
export function ProjectListPage() {
  const { t } = useTranslation();
  const { message } = AntdApp.useApp();
  const navigate = useNavigate();
  const location = useLocation();
  const [params] = useSearchParams();
  const hydrated = useCanvasStore((s) => s.hydrated);
  const projects = useCanvasStore((s) => s.projects);
  const [ui] = useState(createProjectListUiStore);
  const selected = useStore(ui, (s) => s.selectedProjectIds);
  const fileInput = useRef<HTMLInputElement>(null);
  const modeRan = useRef(false);
  const mode = listModeOf(params.get('mode'));

  const open = (id: string) => {
    const { to, replace } = projectDestination(id, window.location.hash || location.hash);
    void navigate(to, { replace });
  };
  const create = () => {
    const store = useCanvasStore.getState();
    return store.createProject(nextCanvasTitle(t, store.projects.length));
  };

  useEffect(() => {
    if (!hydrated || !mode || modeRan.current) return;
    modeRan.current = true;
    open(projectForMode(mode, useCanvasStore.getState().projects.map((p) => p.id), create));
    // Runs once per visit, after the projects have loaded.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [hydrated, mode]);

  const runExport = (list: CanvasProject[], name: string) => {
    exportProjectsZip(list, name).catch((error: unknown) => {
      console.error('project export failed', error);
      const detail = error instanceof Error && error.message ? ` ${error.message}` : '';
      void message.error(`${t('canvas.sidePanel.exportFailed')}${detail}`);
    });
  };
  const exportSelected = () => {
    const ids = new Set(selected);
    runExport(
      projects.filter((p) => ids.has(p.id)),
      `${t('canvas.title')}-${selected.length}`,
    );
  };
  const importFile = async (file: File | undefined) => {
    if (!file) return;
    try {
      const { ids, skipped } = await importProjectsZip(file);
      if (skipped > 0) void message.warning(t('canvas.importedSkipped', { count: ids.length, skipped }));
      else void message.success(t('canvas.imported', { count: ids.length }));
    } catch (error) {
      console.error('project import failed', error);
      void message.error(t('canvas.importFailed'));
    } finally {
      if (fileInput.current) fileInput.current.value = '';
    }
  };

  if (hydrated && mode) {
    return <div className="flex h-full items-center justify-center text-sm text-muted-foreground">{t('canvas.opening')}</div>;
  }

  const present = new Set(projects.map((p) => p.id));
  const ticked = selected.filter((id) => present.has(id));

  return (
    <div className="h-full overflow-y-auto" data-testid="project-list">
      <div className="mx-auto flex w-full max-w-[1200px] flex-col gap-6 px-6 pb-16 pt-10">
        <div className="flex flex-wrap items-end justify-between gap-4">
          <div>
            <p className="text-xs font-semibold tracking-[0.18em] text-muted-foreground">{t('canvas.library')}</p>
            <h1 className="mt-1 text-3xl font-semibold tracking-tight">{t('canvas.title')}</h1>
          </div>
          <div className="flex flex-wrap items-center gap-2">
            {ticked.length > 0 && (
              <>
                <button type="button" data-action="export-selected" className={button} disabled={!hydrated} onClick={exportSelected}>
                  <Download size={16} aria-hidden />
                  {t('canvas.exportSelected')}
                </button>
                <button type="button" data-action="delete-selected" className={button} disabled={!hydrated} onClick={() => ui.getState().setDeleteProjectIds(ticked)}>
                  <Trash2 size={16} aria-hidden />
                  {t('canvas.deleteSelected')}
                </button>
              </>
            )}
            {projects.length > 0 && (
              <button
                type="button"
                data-action="delete-all"
                className={button}
                disabled={!hydrated}
                onClick={() => ui.getState().setDeleteProjectIds(projects.map((p) => p.id))}
              >
                <Trash2 size={16} aria-hidden />
                {t('canvas.deleteAll')}
              </button>
            )}
            <button type="button" data-action="import" className={button} disabled={!hydrated} onClick={() => fileInput.current?.click()}>
              <Upload size={16} aria-hidden />
              {t('canvas.import')}
            </button>
            <button type="button" data-action="create" className={primaryButton} disabled={!hydrated} onClick={() => open(create())}>
              <Plus size={16} aria-hidden />
              {t('canvas.create')}
            </button>
            <input
              ref={fileInput}
              data-project-import
              type="file"
              accept="application/zip,.zip"
              className="hidden"
              onChange={(e) => void importFile(e.target.files?.[0])}
            />
          </div>
        </div>

        {!hydrated ? (
          <p className="py-16 text-center text-sm text-muted-foreground">{t('canvas.loading')}</p>
        ) : projects.length === 0 ? (
          <div className="flex flex-col items-center gap-3 rounded-xl border border-dashed border-border px-6 py-16 text-center" data-testid="project-list-empty">
            <FolderOpen size={36} className="text-muted-foreground" aria-hidden />
            <h2 className="text-lg font-semibold">{t('canvas.empty')}</h2>
            <p className="max-w-md text-sm text-muted-foreground">{t('canvas.emptyDescription')}</p>
            <button type="button" className={primaryButton} onClick={() => open(create())}>
              <Plus size={16} aria-hidden />
              {t('canvas.create')}
            </button>
          </div>
        ) : (
          <div className="grid grid-cols-1 gap-4 md:grid-cols-2 xl:grid-cols-3" data-testid="project-grid">
            {projects.map((project) => (
              <ProjectCard key={project.id} project={project} ui={ui} onOpen={open} onExport={(p) => runExport([p], p.title || t('canvas.title'))} />
            ))}
          </div>
        )}
      </div>
      <DeleteProjectsDialog ui={ui} />
    </div>
  );
}
