// The settings the canvas controls show: the given configuration, else the stored one.
import { useMemo } from 'react';

import { useAiConfigStore } from '../../ai/aiConfigStore';
import type { AiConfig } from '../../ai/types';

export function useCurrentConfig(given?: AiConfig): AiConfig {
  const stored = useAiConfigStore((s) => s.config);
  return useMemo(() => given ?? { ...stored, channelMode: 'local' as const }, [given, stored]);
}
