// Director Desk's records and the rules that turn a shot into a video request.
import type { ReferenceImage, VideoRequestOptions } from '../../ai/requestTypes';
import type { AiConfig, ModelRef } from '../../ai/types';
import { randomId } from '../../canvas-model/ids';

export const directorPlatforms = ['短视频', '广告片', '电商视频', '剧情短片'] as const;
export const directorShotTypes = ['特写', '近景', '中景', '全景', '航拍'] as const;

export type DirectorShotStatus = 'idle' | 'generating' | 'success' | 'failed';

export interface DirectorFrame {
  id: string;
  name: string;
  type: string;
  dataUrl: string;
  storageKey?: string;
}

export interface DirectorOutput {
  url: string;
  storageKey?: string;
  bytes: number;
  width: number;
  height: number;
  mimeType: string;
}

export interface DirectorShot {
  id: string;
  title: string;
  scene: string;
  shotType: string;
  duration: string;
  camera: string;
  action: string;
  visual: string;
  dialogue: string;
  sound: string;
  prompt: string;
  status: DirectorShotStatus;
  error?: string;
  firstFrame?: DirectorFrame;
  lastFrame?: DirectorFrame;
  output?: DirectorOutput;
}

export interface DirectorProject {
  id: string;
  title: string;
  description: string;
  platform: string;
  shots: DirectorShot[];
  createdAt: string;
  updatedAt: string;
}

export function newDirectorShot(n: number): DirectorShot {
  return {
    id: randomId(),
    title: `镜头 ${n}`,
    scene: '',
    shotType: '中景',
    duration: '5',
    camera: '缓慢推进',
    action: '',
    visual: '',
    dialogue: '',
    sound: '',
    prompt: '',
    status: 'idle',
  };
}

export function newDirectorProject(n: number): DirectorProject {
  const time = new Date().toISOString();
  return {
    id: randomId(),
    title: `未命名分镜 ${n}`,
    description: '',
    platform: directorPlatforms[0],
    shots: [newDirectorShot(1)],
    createdAt: time,
    updatedAt: time,
  };
}

const continuityLine = '保持首帧到尾帧主体、颜色、材质和构图连续，不新增文字、人物、产品或无关场景。';

/** The fixed prompt of a shot; dialogue, sound and the extra prompt only when there are any. */
export function buildShotPrompt(shot: DirectorShot): string {
  const lines = [
    `场景：${shot.scene || '保持场景连贯'}`,
    `景别：${shot.shotType}，时长约 ${shot.duration} 秒。`,
    `画面：${shot.visual || '突出主体和环境关系'}`,
    `动作：${shot.action || '自然、连续的主体动作'}`,
    `镜头运动：${shot.camera}。`,
  ];
  if (shot.dialogue) lines.push(`对白：${shot.dialogue}。`);
  if (shot.sound) lines.push(`声音：${shot.sound}。`);
  if (shot.prompt) lines.push(shot.prompt);
  lines.push(continuityLine);
  return lines.join('\n');
}

/** Storyboards are landscape: a square global size is sent as "16:9". */
export function directorVideoSize(size: string): string {
  return size === '1:1' ? '16:9' : size;
}

export interface DirectorRequest {
  config: AiConfig;
  prompt: string;
  references: ReferenceImage[];
  options: VideoRequestOptions;
}

const frameReference = (frame: DirectorFrame): ReferenceImage => ({ ...frame });

/** What a shot sends, taken when its button is pressed; only model and size differ from the global settings. */
export function directorRequest(config: AiConfig, shot: DirectorShot, runModel: ModelRef): DirectorRequest {
  const first = shot.firstFrame ? frameReference(shot.firstFrame) : undefined;
  const last = shot.lastFrame ? frameReference(shot.lastFrame) : undefined;
  return {
    config: { ...config, model: runModel, videoModel: runModel, size: directorVideoSize(config.size) },
    prompt: buildShotPrompt(shot),
    references: [first, last].filter((r): r is ReferenceImage => r !== undefined),
    options: { firstImage: first, lastImage: last },
  };
}

/** A project with one of its shots changed; other shots are kept as they are. */
export function withShot(project: DirectorProject, shotId: string, change: (shot: DirectorShot) => DirectorShot): DirectorProject {
  if (!project.shots.some((s) => s.id === shotId)) return project;
  return { ...project, shots: project.shots.map((s) => (s.id === shotId ? change(s) : s)) };
}
