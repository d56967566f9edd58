// The body of a configuration node: mode, model, settings, reference options, input counts, the
// reasons it cannot run and the generate/stop button. It keeps no state and writes nothing itself.
import { Button, Segmented } from 'antd';
import { AudioLines, Film, Image as ImageIcon, Loader2, Send, Square, Type } from 'lucide-react';
import { memo, type CSSProperties, type ReactNode, type SyntheticEvent } from 'react';
import { useTranslation } from 'react-i18next';

import { useAiConfigStore } from '../../ai/aiConfigStore';
import { pickModelForCapability } from '../../ai/modelRouting';
import { audioSettingToMetadata, h3VariantPatch, imageSettingToMetadata, modelChangePatch, videoSettingToMetadata } from '../../ai/settingsPatches';
import type { AiConfig, ModelCapability } from '../../ai/types';
import type { InputSummary } from '../../canvas-model/nodeInputs';
import type { CanvasNode, NodeMetadata } from '../../canvas-model/types';
import type { GenerationMode } from '../../canvas/generation/runConfig';
import type { CanvasColors } from '../../canvas/palette';
import { ModelPicker } from '../pickers/ModelPicker';
import { VideoModelPicker } from '../pickers/VideoModelPicker';
import { AudioSettingsButton, ImageSettingsButton, TextSettingsButton, VideoSettingsButton } from '../settings/settingsButtons';
import { SettingsPanelTheme, useSettingsColors } from '../settings/theme';
import { useCurrentConfig } from '../settings/useCurrentConfig';
import { samePropsBesidesPromptText, samePropsWithAnyPromptText } from '../../canvas-model/promptText';
import { deriveConfigBody, h3Hint, managedProfileLine, type ConfigBodyState } from './deriveConfigBody';

export interface ConfigNodeBodyProps {
  node: CanvasNode;
  isRunning: boolean;
  inputSummary: InputSummary;
  onConfigChange(nodeId: string, patch: NodeMetadata): void;
  onGenerate(nodeId: string): void;
  onStop(nodeId: string): void;
  onComposerToggle(): void;
  /** The configuration to show; the store's current one when absent. */
  config?: AiConfig;
}

const modeIcons: Record<GenerationMode, ReactNode> = {
  image: <ImageIcon size={13} aria-hidden />,
  text: <Type size={13} aria-hidden />,
  video: <Film size={13} aria-hidden />,
  audio: <AudioLines size={13} aria-hidden />,
};

// Controls keep their presses from the node, whose drag surface is the rest of the body.
const keep = (e: SyntheticEvent) => e.stopPropagation();
const keepPress = { onPointerDown: keep, onMouseDown: keep, onDoubleClick: keep };

function VariantButton({ selected, disabled, onClick, children, colors, name }: { selected: boolean; disabled?: boolean; onClick(): void; children: ReactNode; colors: CanvasColors; name: string }) {
  const style: CSSProperties = {
    opacity: disabled ? 0.38 : selected ? 1 : 0.62,
    cursor: disabled ? 'not-allowed' : 'pointer',
    boxShadow: selected ? `inset 0 0 0 1px ${colors.node.text}` : undefined,
    border: `1px solid ${colors.node.stroke}`,
    background: selected ? colors.toolbar.activeBg : 'transparent',
    color: colors.node.text,
  };
  return (
    <button type="button" data-variant={name} aria-pressed={selected} disabled={disabled} className="flex-1 rounded-lg px-2 py-1.5 text-xs leading-tight" style={style} onClick={onClick} {...keepPress}>
      {children}
    </button>
  );
}

function Rule({ colors }: { colors: CanvasColors }) {
  return <div className="my-2 h-px" style={{ background: colors.node.stroke }} />;
}

// Everything above the run button: none of it shows the prompt text, so typing in the composer
// does not render it, not even when the text turns blank or back.
const ConfigBodyControls = memo(function ConfigBodyControls(p: ConfigNodeBodyProps) {
  const { t } = useTranslation();
  const { colors } = useSettingsColors();
  const config = useCurrentConfig(p.config);
  const { node, inputSummary: summary } = p;
  const s: ConfigBodyState = deriveConfigBody(node, config, summary);
  const patch = (m: NodeMetadata) => p.onConfigChange(node.id, m);
  const openSettings = () => useAiConfigStore.getState().openConfigDialog(true);
  const muted = colors.node.muted;

  const chip = (label: string, value: string, name: string) => (
    <span data-chip={name} className="flex min-w-0 flex-col rounded-lg px-2 py-1" style={{ background: colors.toolbar.activeBg }}>
      <span className="truncate text-[10px]" style={{ color: muted }}>
        {label}
      </span>
      <span className="truncate text-xs font-medium">{value}</span>
    </span>
  );
  const referencesButton = (
    <button type="button" data-references-toggle className="rounded-md px-2 py-0.5 text-[11px]" style={{ border: `1px solid ${colors.node.stroke}` }} onClick={p.onComposerToggle} {...keepPress}>
      添加/查看参考图
    </button>
  );

  return (
    <>
      <div className="flex items-center justify-between gap-2">
        <span className="truncate text-sm font-semibold">{t('canvas.configNode.title')}</span>
        <span {...keepPress}>
          <Segmented
            size="small"
            className="canvas-config-mode"
            value={s.mode}
            onChange={(mode) => {
              const m = mode as GenerationMode;
              patch({ generationMode: m, model: pickModelForCapability(config, typeof node.metadata.model === 'string' ? node.metadata.model : '', m as ModelCapability) });
            }}
            options={(['image', 'text', 'video', 'audio'] as const).map((m) => ({
              value: m,
              label: (
                <span className="flex items-center gap-1" data-mode={m}>
                  {modeIcons[m]}
                  {t(`canvas.configNode.${m}`)}
                </span>
              ),
            }))}
          />
        </span>
      </div>

      <div className="grid grid-cols-5 items-stretch gap-1.5">
        {chip(t('canvas.configNode.prompt'), t('canvas.configNode.items', { count: summary.textCount }), 'text')}
        {chip(t('canvas.configNode.references'), t('canvas.configNode.images', { count: summary.imageCount }), 'image')}
        {chip(t('canvas.configNode.videoReferences'), t('canvas.configNode.items', { count: summary.videoCount }), 'video')}
        {chip(t('canvas.configNode.audioReferences'), t('canvas.configNode.items', { count: summary.audioCount }), 'audio')}
        <button type="button" data-compose className="rounded-lg px-1.5 text-[11px] font-medium" style={{ border: `1px solid ${colors.node.stroke}` }} onClick={p.onComposerToggle} {...keepPress}>
          {t('canvas.configNode.compose')}
        </button>
      </div>

      {s.mode === 'video' ? (
        // The family and model selects need the node's width; the settings pill goes below.
        <div className="flex flex-col gap-2" {...keepPress}>
          <VideoModelPicker compact config={config} value={s.settings.model} onChange={(ref) => patch(modelChangePatch(ref, config))} onMissingConfig={openSettings} />
          <VideoSettingsButton config={s.settings} placement="topRight" buttonClassName="w-full" onConfigChange={(k, v) => patch(videoSettingToMetadata(k, v))} />
        </div>
      ) : (
        <div className="flex items-center gap-2" {...keepPress}>
          <div className="min-w-0 flex-1">
            <ModelPicker
              config={config}
              value={s.settings.model}
              capability={s.mode}
              fullWidth
              className="canvas-compact-control !h-10"
              onChange={(ref) => patch(modelChangePatch(ref, config))}
              onMissingConfig={openSettings}
            />
          </div>
          <div style={{ width: 148, flex: 'none' }}>
            {s.mode === 'image' && <ImageSettingsButton config={s.settings} placement="topRight" buttonClassName="w-full" onConfigChange={(k, v) => patch(imageSettingToMetadata(k, v))} />}
            {s.mode === 'audio' && <AudioSettingsButton config={s.settings} placement="topRight" buttonClassName="w-full" onConfigChange={(k, v) => patch(audioSettingToMetadata(k, v))} />}
            {s.mode === 'text' && (
              <TextSettingsButton
                config={s.settings}
                placement="topRight"
                buttonClassName="w-full"
                count={s.textCount}
                onConfigChange={(_k, v) => patch({ reasoningEffort: v })}
                onCountChange={(count) => patch({ textCount: count })}
              />
            )}
          </div>
        </div>
      )}

      {s.isH3 && (
        <div data-h3-block>
          <Rule colors={colors} />
          <div className="mb-1.5 flex items-center justify-between">
            <span className="font-semibold">MiniMax H3</span>
            {referencesButton}
          </div>
          {s.managedProfile ? (
            <div data-profile-line className="mb-1.5 leading-relaxed" style={{ color: muted }}>
              {managedProfileLine(s.managedProfile)}
            </div>
          ) : (
            <div className="mb-1.5 flex gap-1.5">
              <VariantButton name="daily" colors={colors} selected={s.variant === 'daily'} onClick={() => patch(h3VariantPatch('daily', s.settings.vquality))}>
                日常全能
              </VariantButton>
              <VariantButton name="manga" colors={colors} selected={s.variant === 'manga'} onClick={() => patch(h3VariantPatch('manga', s.settings.vquality))}>
                漫剧特供
              </VariantButton>
            </div>
          )}
          <div className="mb-1.5 flex gap-1.5">
            <VariantButton name="reference" colors={colors} selected={s.referenceMode === 'reference'} onClick={() => patch({ videoReferenceMode: 'reference' })}>
              参考图
            </VariantButton>
            <VariantButton
              name="first-last"
              colors={colors}
              selected={s.referenceMode === 'first-last'}
              disabled={s.firstLastDisabled}
              onClick={() => patch({ videoReferenceMode: 'first-last' })}
            >
              {s.firstLastDisabled ? '首尾帧（当前渠道不支持）' : '首尾帧'}
            </VariantButton>
          </div>
          <div data-h3-hint className="leading-relaxed" style={{ color: s.h3Message ? colors.node.text : muted }}>
            {h3Hint(s)}
          </div>
          {s.h3Message && (
            <div data-blocking="h3" className="mt-1 font-medium" style={{ color: colors.node.text }}>
              {s.h3Message}
            </div>
          )}
          <Rule colors={colors} />
        </div>
      )}

      {s.isSeedance && (
        <div data-seedance-block>
          <div className="mb-1.5 flex items-center justify-between">
            <span className="font-semibold">Seedance 参考模式</span>
            {referencesButton}
          </div>
          <div className="mb-1.5 flex gap-1.5">
            <VariantButton name="reference" colors={colors} selected={s.referenceMode !== 'first-last'} onClick={() => patch({ videoReferenceMode: 'reference' })}>
              多参考图
            </VariantButton>
            <VariantButton name="first-last" colors={colors} selected={s.referenceMode === 'first-last'} onClick={() => patch({ videoReferenceMode: 'first-last' })}>
              首尾帧
            </VariantButton>
          </div>
          <div className="leading-relaxed" style={{ color: s.seedanceMessage ? colors.node.text : muted }}>
            {s.referenceMode === 'first-last' ? '按顺序添加 2 张图片：第 1 张首帧，第 2 张尾帧。' : '可添加参考图片；参考视频和参考音频仅在明确支持的 H3 渠道使用。'}
          </div>
          {s.seedanceMessage && (
            <div data-blocking="seedance" className="mt-1 font-medium">
              {s.seedanceMessage}
            </div>
          )}
        </div>
      )}

      {s.mediaMessage && (
        <div data-blocking="media" className="font-medium">
          {s.mediaMessage}
        </div>
      )}

      {node.metadata.status === 'error' && (
        // A failed or interrupted run says why; Generate starts it again.
        <div data-node-state="error" className="whitespace-pre-wrap break-words text-red-500">
          {(typeof node.metadata.errorDetails === 'string' && node.metadata.errorDetails) || t('canvas.node.failed')}
        </div>
      )}
    </>
  );
}, samePropsWithAnyPromptText);

// The run button shows whether there is a prompt text; typing renders it only when that changes.
export const ConfigNodeBody = memo(function ConfigNodeBody(p: ConfigNodeBodyProps) {
  const { t } = useTranslation();
  const { colors } = useSettingsColors();
  const config = useCurrentConfig(p.config);
  const { node } = p;
  const s = deriveConfigBody(node, config, p.inputSummary);
  return (
    <SettingsPanelTheme>
      <div data-config-body data-canvas-no-zoom className="flex h-full w-full flex-col gap-2 overflow-y-auto p-3 text-xs" style={{ color: colors.node.text }}>
        <ConfigBodyControls {...p} />
        <div className="mt-auto pt-1" {...keepPress}>
          {p.isRunning ? (
            <Button block danger type="primary" data-config-stop icon={<Loader2 size={14} className="animate-spin" />} onClick={() => p.onStop(node.id)}>
              <Square size={12} aria-hidden fill="currentColor" />
              {t('canvas.configNode.stop')}
            </Button>
          ) : (
            <Button block type="primary" data-config-generate disabled={!s.canGenerate} icon={<Send size={14} />} onClick={() => p.onGenerate(node.id)}>
              {t('canvas.configNode.generate')}
            </Button>
          )}
        </div>
      </div>
    </SettingsPanelTheme>
  );
}, samePropsBesidesPromptText);
