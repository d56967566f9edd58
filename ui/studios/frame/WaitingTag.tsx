import { Tag } from 'antd';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { formatDuration } from '../../canvas-model/format';

/** Milliseconds since the run start, ticking once a second only while busy. */
export function useElapsed(busy: boolean, runStart: number, now: () => number = () => performance.now()): number {
  const [elapsed, setElapsed] = useState(0);
  useEffect(() => {
    if (!busy || !runStart) {
      setElapsed(0);
      return;
    }
    setElapsed(now() - runStart);
    const timer = setInterval(() => setElapsed(now() - runStart), 1000);
    return () => clearInterval(timer);
    // `now` is a clock, not state.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [busy, runStart]);
  return elapsed;
}

/** "Waiting 12s" while busy; nothing otherwise. */
export function WaitingTag({ busy, runStart }: { busy: boolean; runStart: number }) {
  const { t } = useTranslation();
  const elapsed = useElapsed(busy, runStart);
  if (!busy) return null;
  return (
    <Tag color="processing" className="m-0" data-testid="waiting-tag">
      {t('workbench.waiting', { time: formatDuration(elapsed) })}
    </Tag>
  );
}
