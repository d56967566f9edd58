// Video models in their families: a group select and a model select side by side.
import { useState } from 'react';

import { listModelRefs } from '../../ai/modelRouting';
import type { AiConfig, ModelRef } from '../../ai/types';
import { groupVideoModels, videoModelGroup, videoModelGroupLabels, videoModelGroups, videoModelLabel, type VideoModelGroup } from '../../ai/videoFamilies';
import { Select, SelectItem, SelectTrigger } from '../select/Select';
import { ProviderIcon } from './ProviderIcon';

export interface VideoModelPickerProps {
  config: AiConfig;
  value: ModelRef;
  onChange(ref: ModelRef): void;
  onMissingConfig(): void;
  compact?: boolean;
}

/** The group shown and the model shown in it, from the value and the grouped models. */
export function shownVideoChoice(groups: Record<VideoModelGroup, ModelRef[]>, value: ModelRef): { group: VideoModelGroup; model?: ModelRef } {
  const own = value ? videoModelGroup(value) : undefined;
  const group = own && groups[own].length > 0 ? own : (videoModelGroups.find((g) => groups[g].length > 0) ?? 'other');
  return { group, model: groups[group].includes(value) ? value : undefined };
}

export function VideoModelPicker({ config, value, onChange, onMissingConfig, compact = false }: VideoModelPickerProps) {
  const [open, setOpen] = useState<'group' | 'model' | null>(null);
  const groups = groupVideoModels(config, [...new Set(listModelRefs(config, 'video'))]);
  const { group, model } = shownVideoChoice(groups, value);
  const filled = videoModelGroups.filter((g) => groups[g].length > 0);
  const placeholder = group === 'h3' ? '选择 H3 渠道' : '选择模型';
  return (
    <div className="flex min-w-0 items-center gap-2" data-video-model-picker>
      <div style={compact ? { width: 118, flex: 'none' } : { maxWidth: 126 }}>
        <Select
          name="video-group"
          value={group}
          open={open === 'group'}
          onOpenChange={(o) => setOpen(o ? 'group' : null)}
          onValueChange={(g) => {
            const first = groups[g as VideoModelGroup][0];
            if (first) onChange(first);
          }}
          contentWidth={160}
          trigger={<SelectTrigger data-video-group={group}>{videoModelGroupLabels[group]}</SelectTrigger>}
        >
          {filled.map((g) => (
            <SelectItem key={g} value={g}>
              {videoModelGroupLabels[g]}
            </SelectItem>
          ))}
        </Select>
      </div>
      <div className="min-w-0" style={compact ? { flex: 1 } : { width: 190, maxWidth: 230 }}>
        <Select
          name="video-model"
          value={model}
          open={open === 'model'}
          onOpenChange={(o) => {
            if (o && groups[group].length === 0) onMissingConfig();
            setOpen(o ? 'model' : null);
          }}
          onValueChange={onChange}
          trigger={
            <SelectTrigger data-video-model={model ?? ''} icon={model ? <ProviderIcon model={model} /> : undefined}>
              {model ? videoModelLabel(config, model, group) : placeholder}
            </SelectTrigger>
          }
        >
          {groups[group].map((ref) => (
            <SelectItem key={ref} value={ref} icon={<ProviderIcon model={ref} />}>
              {videoModelLabel(config, ref, group)}
            </SelectItem>
          ))}
        </Select>
      </div>
    </div>
  );
}
