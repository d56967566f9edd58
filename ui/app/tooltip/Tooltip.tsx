// The widget set's tooltip under the app's rules (see tooltipDismissal): one open at a time,
// closed by any press or key and by theme and language switches. Callers that hold `open`
// themselves still decide; they hear the close through `onOpenChange`.
import { Tooltip as WidgetTooltip, type TooltipProps } from 'antd';
import { useCallback, useEffect, useRef, useState } from 'react';

import { claimTooltip } from './tooltipDismissal';

export type { TooltipProps };

export function Tooltip({ open, onOpenChange, ...rest }: TooltipProps) {
  const [own, setOwn] = useState(false);
  const controlled = open !== undefined;
  const shown = controlled ? open : own;
  const report = useRef(onOpenChange);
  report.current = onOpenChange;
  const change = useCallback(
    (next: boolean) => {
      if (!controlled) setOwn(next);
      report.current?.(next);
    },
    [controlled],
  );
  useEffect(() => (shown ? claimTooltip(() => change(false)) : undefined), [shown, change]);
  return <WidgetTooltip {...rest} open={shown} onOpenChange={change} />;
}
