// One shot's video: the request taken when the button is pressed, the result patched into the
// project that asked for it.
import { useAiConfigStore } from '../../ai/aiConfigStore';
import { pickModelForCapability } from '../../ai/modelRouting';
import { generateVideo, storeVideoResult } from '../../ai/videoClient';
import { useAssetStore } from '../../canvas-model/assetStore';
import { failureText, studioNotice } from '../shared/studioNotices';
import { runKey } from '../shared/projectStore';
import { directorRequest, type DirectorOutput, type DirectorProject, type DirectorShot } from './directorModel';
import { directorStore, type DirectorStore } from './directorStore';

export interface DirectorGenerateDeps {
  store: DirectorStore;
  generateVideo: typeof generateVideo;
  storeVideoResult: typeof storeVideoResult;
  addAsset: (asset: Parameters<ReturnType<typeof useAssetStore.getState>['addAsset']>[0]) => unknown;
}

const pageDeps = (): DirectorGenerateDeps => ({
  store: directorStore,
  generateVideo,
  storeVideoResult,
  addAsset: (asset) => useAssetStore.getState().addAsset(asset),
});

export function directorRunModel() {
  const config = useAiConfigStore.getState().currentAiConfig();
  return pickModelForCapability(config, config.videoModel || config.model, 'video');
}

/** Generates the shot's video for the project; resolves when it has landed or failed. */
export async function generateDirectorShot(project: DirectorProject, shot: DirectorShot, deps: DirectorGenerateDeps = pageDeps()): Promise<void> {
  const aiConfig = useAiConfigStore.getState();
  const config = aiConfig.currentAiConfig();
  const runModel = pickModelForCapability(config, config.videoModel || config.model, 'video');
  if (!aiConfig.isAiConfigReady(config, runModel)) {
    aiConfig.openConfigDialog(false);
    return;
  }
  const { store } = deps;
  const key = runKey(project.id, shot.id);
  const request = directorRequest(config, shot, runModel);
  store.startRun(key, request.references);
  store.patchShot(project.id, shot.id, { status: 'generating', error: undefined });
  try {
    const result = await deps.generateVideo(request.config, request.prompt, request.references, request.options);
    const stored = await deps.storeVideoResult(result);
    const output: DirectorOutput = {
      url: stored.url,
      storageKey: stored.storageKey,
      bytes: stored.bytes,
      width: stored.width || 1280,
      height: stored.height || 720,
      mimeType: stored.mimeType,
    };
    store.patchShot(project.id, shot.id, { status: 'success', output, error: undefined });
    const projectTitle = store.projectById(project.id)?.title ?? project.title;
    deps.addAsset({
      kind: 'video',
      title: `${projectTitle || '分镜'}-${shot.title}`,
      coverUrl: '',
      tags: ['导演台', '分镜'],
      source: 'Velmora导演台',
      data: output,
      metadata: { source: 'director', projectId: project.id, shotId: shot.id, prompt: request.prompt },
    });
    studioNotice.success('镜头视频已生成并加入我的资产');
  } catch (error) {
    const message = failureText(error, '镜头生成失败');
    store.patchShot(project.id, shot.id, { status: 'failed', error: message });
    studioNotice.error(message);
  } finally {
    store.endRun(key);
  }
}
