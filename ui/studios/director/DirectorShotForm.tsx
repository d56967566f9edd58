import { Button, Input } from 'antd';
import { Clapperboard, Download } from 'lucide-react';
import { useMemo } from 'react';

import { useAiConfigStore } from '../../ai/aiConfigStore';
import { pickModelForCapability } from '../../ai/modelRouting';
import { VideoModelPicker } from '../../composer/pickers/VideoModelPicker';
import { storePickedImage } from '../shared/pickImageFile';
import { failureText, studioNotice } from '../shared/studioNotices';
import { useImageFileChooser } from '../shared/useImageFileChooser';
import { DirectorField } from './DirectorField';
import { directorShotTypes, type DirectorShot } from './directorModel';
import { downloadShotVideo } from './directorDownloads';
import { directorStore } from './directorStore';
import { FrameSlot } from './FrameSlot';

type TextKey = 'scene' | 'shotType' | 'duration' | 'camera' | 'visual' | 'action' | 'dialogue' | 'sound' | 'prompt' | 'title';
const textKeys: TextKey[] = ['scene', 'shotType', 'duration', 'camera', 'visual', 'action', 'dialogue', 'sound', 'prompt', 'title'];

function useFrameChooser(shotId: string, slot: 'firstFrame' | 'lastFrame') {
  return useImageFileChooser((file) => {
    storePickedImage(file)
      .then((frame) => frame && directorStore.editShot(shotId, { [slot]: frame }))
      .catch((error) => studioNotice.error(failureText(error, '图片读取失败')));
  }, slot);
}

export function DirectorShotForm({ shot, generating, onGenerate }: { shot: DirectorShot; generating: boolean; onGenerate(): void }) {
  const config = useAiConfigStore((s) => s.config);
  const updateConfig = useAiConfigStore((s) => s.updateConfig);
  const openConfigDialog = useAiConfigStore((s) => s.openConfigDialog);
  const runModel = pickModelForCapability(config, config.videoModel || config.model, 'video');
  // One stable handler per field and shot, so a keystroke redraws only its own field.
  const on = useMemo(
    () => Object.fromEntries(textKeys.map((k) => [k, (text: string) => directorStore.editShot(shot.id, { [k]: text })])) as Record<TextKey, (t: string) => void>,
    [shot.id],
  );
  const [firstInput, chooseFirst] = useFrameChooser(shot.id, 'firstFrame');
  const [lastInput, chooseLast] = useFrameChooser(shot.id, 'lastFrame');

  return (
    <section className="flex min-w-0 flex-1 flex-col gap-4 overflow-y-auto rounded-xl border border-border bg-card p-5" data-director-shot-form={shot.id}>
      <div className="flex flex-wrap items-start gap-3">
        <div className="min-w-[200px] flex-1">
          <Input
            variant="borderless"
            aria-label="镜头名称"
            className="px-0 text-lg font-semibold"
            placeholder="镜头名称"
            value={shot.title}
            onChange={(e) => on.title(e.target.value)}
          />
          <p className="text-xs text-muted-foreground">先帧/尾帧可选，生成时会作为连续性参考</p>
        </div>
        <div className="flex items-center gap-2">
          <VideoModelPicker config={config} value={runModel} onChange={(ref) => updateConfig('videoModel', ref)} onMissingConfig={() => openConfigDialog(false)} />
          <Button type="primary" icon={<Clapperboard size={16} />} loading={generating} onClick={onGenerate} data-generate-shot>
            生成镜头
          </Button>
        </div>
      </div>

      <div className="grid grid-cols-2 gap-3 xl:grid-cols-4">
        <DirectorField label="场景" value={shot.scene} onChange={on.scene} placeholder="例如：清晨的城市街道" />
        <DirectorField label="景别" value={shot.shotType} onChange={on.shotType} select options={directorShotTypes} />
        <DirectorField label="时长（秒）" value={shot.duration} onChange={on.duration} placeholder="5" />
        <DirectorField label="镜头运动" value={shot.camera} onChange={on.camera} placeholder="缓慢推进、横移、固定" />
      </div>
      <DirectorField label="画面描述" value={shot.visual} onChange={on.visual} placeholder="主体、环境、光线和构图" area />
      <DirectorField label="主体动作" value={shot.action} onChange={on.action} placeholder="只写一个主要动作，保持镜头连贯" area />
      <div className="grid grid-cols-2 gap-3">
        <DirectorField label="对白" value={shot.dialogue} onChange={on.dialogue} area />
        <DirectorField label="音效/音乐" value={shot.sound} onChange={on.sound} area />
      </div>
      <DirectorField label="补充提示词" value={shot.prompt} onChange={on.prompt} placeholder="风格、色彩、材质等补充要求" area />

      <div className="grid grid-cols-2 gap-3">
        <FrameSlot title="首帧参考" frame={shot.firstFrame} onClick={chooseFirst} onClear={() => directorStore.editShot(shot.id, { firstFrame: undefined })} />
        <FrameSlot title="尾帧参考" frame={shot.lastFrame} onClick={chooseLast} onClear={() => directorStore.editShot(shot.id, { lastFrame: undefined })} />
        {firstInput}
        {lastInput}
      </div>

      {shot.status === 'failed' && shot.error && (
        <div role="alert" className="rounded-lg border border-red-300 bg-red-50 px-3 py-2 text-sm text-red-700 dark:border-red-900 dark:bg-red-950/40 dark:text-red-300" data-shot-error>
          {shot.error}
        </div>
      )}
      {shot.output && (
        <div className="flex flex-col gap-2" data-shot-output>
          <video src={shot.output.url} controls className="max-h-[360px] w-full rounded-lg bg-black" />
          <div className="flex items-center justify-between text-xs text-muted-foreground">
            <span>
              {shot.output.width} × {shot.output.height}
            </span>
            <Button size="small" icon={<Download size={14} />} onClick={() => void downloadShotVideo(shot)}>
              下载
            </Button>
          </div>
        </div>
      )}
    </section>
  );
}
