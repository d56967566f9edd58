import { Button, Input, Select, Tag, Tooltip } from 'antd';
import { FileDown, Save, Trash2 } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useMemo, useState } from 'react';

import { StudioLoadFailed, StudioLoading } from '../shared/StudioLoadState';
import { StudioNotifierBinding } from '../shared/StudioNotifierBinding';
import { studioNotice } from '../shared/studioNotices';
import { runKey } from '../shared/projectStore';
import { directorPlatforms } from './directorModel';
import { exportDirectorProject } from './directorDownloads';
import { generateDirectorShot } from './directorGenerate';
import { DirectorProjectList, projectEntries } from './DirectorProjectList';
import { DirectorShotForm } from './DirectorShotForm';
import { DirectorShotList } from './DirectorShotList';
import { markDirectorCommitted, markDirectorRender } from './directorRenderStats';
import { directorLoadFailedText, directorStore, useDirectorState } from './directorStore';

const descriptionRows = { minRows: 1, maxRows: 3 };

export function DirectorDeskPage() {
  markDirectorRender();
  useLayoutEffect(markDirectorCommitted);
  const status = useDirectorState((s) => s.status);
  const projects = useDirectorState((s) => s.projects);
  const current = useDirectorState((s) => s.current);
  const saving = useDirectorState((s) => s.saving);
  const running = useDirectorState((s) => s.running);
  const [pickedShotId, setPickedShotId] = useState<string>();

  useEffect(() => {
    void directorStore.ensureLoaded();
    // Leaving the page writes what is still waiting.
    return () => void directorStore.flush();
  }, []);

  const entriesKey = projects.map((p) => `${p.id}\u0001${p.title}\u0001${p.shots.length}`).join('\u0002');
  // Rebuilt only when what the list shows changes, not on every keystroke in a shot.
  const entries = useMemo(() => projectEntries(projects), [entriesKey]);

  const selectProject = useCallback((id: string) => {
    directorStore.select(id);
    setPickedShotId(undefined);
  }, []);
  const createProject = useCallback(() => {
    setPickedShotId(undefined);
    void directorStore.createNew();
  }, []);
  const addShot = useCallback(() => setPickedShotId(directorStore.addShot()), []);
  const deleteShot = useCallback((id: string) => {
    directorStore.removeShot(id);
    setPickedShotId((picked) => (picked === id ? undefined : picked));
  }, []);

  if (status === 'loading' && !current) return <StudioLoading text="正在读取导演台项目..." />;
  if (!current) return null;

  const shot = current.shots.find((s) => s.id === pickedShotId) ?? current.shots[0];
  const edit = (patch: Partial<typeof current>) => directorStore.edit((p) => ({ ...p, ...patch }));

  return (
    <div className="flex h-full min-h-0" data-testid="director-page">
      <StudioNotifierBinding />
      <DirectorProjectList entries={entries} currentId={current.id} onSelect={selectProject} onNew={createProject} />
      <main className="flex min-w-0 flex-1 flex-col gap-4 overflow-hidden p-5">
        {status === 'failed' && <StudioLoadFailed text={directorLoadFailedText} onRetry={() => void directorStore.retry()} />}
        <header className="flex flex-wrap items-start gap-4 rounded-xl border border-border bg-card p-4">
          <div className="min-w-[260px] flex-1">
            <div className="flex items-center gap-2">
              <Input
                variant="borderless"
                aria-label="项目名称"
                placeholder="项目名称"
                className="px-0 text-xl font-semibold"
                value={current.title}
                onChange={(e) => edit({ title: e.target.value })}
              />
              <Tag color="gold" className="shrink-0">
                本地项目
              </Tag>
            </div>
            <Input.TextArea
              variant="borderless"
              aria-label="故事梗概"
              className="px-0 text-sm"
              placeholder="填写故事梗概、人物和整体视觉方向"
              autoSize={descriptionRows}
              value={current.description}
              onChange={(e) => edit({ description: e.target.value })}
            />
          </div>
          <div className="flex items-center gap-2">
            <Select
              aria-label="目标平台"
              className="w-32"
              value={current.platform}
              onChange={(platform) => edit({ platform })}
              options={directorPlatforms.map((p) => ({ value: p, label: p }))}
            />
            <Button
              icon={<Save size={14} />}
              loading={saving}
              onClick={() => void directorStore.saveNow().then(() => studioNotice.success('分镜项目已保存'))}
            >
              保存
            </Button>
            <Button icon={<FileDown size={14} />} onClick={() => void exportDirectorProject(current)}>
              导出
            </Button>
            <Tooltip title="删除项目">
              <Button
                danger
                aria-label="删除项目"
                icon={<Trash2 size={14} />}
                onClick={() => {
                  setPickedShotId(undefined);
                  void directorStore.deleteCurrent();
                }}
              />
            </Tooltip>
          </div>
        </header>
        <div className="flex min-h-0 flex-1 gap-4">
          <DirectorShotList shots={current.shots} selectedId={shot.id} onSelect={setPickedShotId} onAdd={addShot} onDelete={deleteShot} />
          <DirectorShotForm
            key={shot.id}
            shot={shot}
            generating={runKey(current.id, shot.id) in running}
            onGenerate={() => void generateDirectorShot(current, shot)}
          />
        </div>
      </main>
    </div>
  );
}
