// One capability's model picker. At most one is open across the page.
import { useEffect, useId, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { modelRefLabel } from '../../ai/modelRouting';
import type { AiConfig, ModelCapability, ModelRef } from '../../ai/types';
import { mergeClassNames } from '../../app/mergeClassNames';
import { Select, SelectItem, SelectTrigger } from '../select/Select';
import { emptyModelPickerText, modelPickerOptions } from './modelOptions';
import { ProviderIcon } from './ProviderIcon';
import { Tooltip } from '../../app/tooltip/Tooltip';

export const modelPickerOpenEvent = 'model-picker-open';

export interface ModelPickerProps {
  config: AiConfig;
  value: ModelRef;
  onChange(ref: ModelRef): void;
  capability: ModelCapability;
  className?: string;
  fullWidth?: boolean;
  onMissingConfig?(): void;
}

export function ModelPicker({ config, value, onChange, capability, className, fullWidth = false, onMissingConfig }: ModelPickerProps) {
  const { t } = useTranslation();
  const id = useId();
  const [open, setOpen] = useState(false);
  const options = modelPickerOptions(config, capability);
  const label = value ? modelRefLabel(config, value) : t('settingsPanels.model.select');

  useEffect(() => {
    const other = (e: Event) => {
      if ((e as CustomEvent<string>).detail !== id) setOpen(false);
    };
    window.addEventListener(modelPickerOpenEvent, other);
    return () => window.removeEventListener(modelPickerOpenEvent, other);
  }, [id]);

  const onOpenChange = (next: boolean) => {
    if (next) {
      if (options.length === 0) onMissingConfig?.();
      window.dispatchEvent(new CustomEvent(modelPickerOpenEvent, { detail: id }));
    }
    setOpen(next);
  };

  return (
    <Select
      name={`model-${capability}`}
      value={value}
      onValueChange={onChange}
      open={open}
      onOpenChange={onOpenChange}
      trigger={
        <Tooltip title={label} mouseEnterDelay={0.4}>
          <SelectTrigger
            data-model-picker={capability}
            aria-label={label}
            icon={<ProviderIcon model={value} />}
            className={mergeClassNames('canvas-composer-model-picker', fullWidth ? 'w-full' : 'w-auto min-w-[9rem]', className)}
          >
            {label}
          </SelectTrigger>
        </Tooltip>
      }
    >
      {options.length === 0 ? (
        <SelectItem value="" disabled>
          <span data-model-picker-empty className="whitespace-normal">
            {emptyModelPickerText(config, capability)}
          </span>
        </SelectItem>
      ) : (
        options.map((ref) => (
          <SelectItem key={ref} value={ref} icon={<ProviderIcon model={ref} />} title={modelRefLabel(config, ref)}>
            {modelRefLabel(config, ref)}
          </SelectItem>
        ))
      )}
    </Select>
  );
}
