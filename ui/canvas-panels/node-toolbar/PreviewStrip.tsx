// The quick-tools dialog's preview: the chosen tools in a strip that scrolls sideways, with a
// range control under it as its scrollbar.
import { useCallback, useEffect, useRef, useState, type CSSProperties } from 'react';
import { useTranslation } from 'react-i18next';
import { Image as ImageIcon } from 'lucide-react';

import { NodeToolbarButton } from './NodeToolbarButton';
import './previewStrip.css';
import type { NodeToolItem } from './toolItems';

interface Measure {
  offset: number;
  max: number;
  visible: number;
  content: number;
  track: number;
}

/** The scrollbar thumb: proportional to the visible part, at least 64 px, at most the track. */
export function thumbWidth(visible: number, content: number, track: number): number {
  if (content <= 0 || track <= 0) return track;
  return Math.min(track, Math.max(64, (visible / content) * track));
}

export function PreviewStrip({ items, more, showLabels }: { items: NodeToolItem[]; more: NodeToolItem; showLabels: boolean }) {
  const { t } = useTranslation();
  const stripRef = useRef<HTMLDivElement>(null);
  const trackRef = useRef<HTMLInputElement>(null);
  const [m, setM] = useState<Measure>({ offset: 0, max: 0, visible: 0, content: 0, track: 0 });

  const measure = useCallback(() => {
    const strip = stripRef.current;
    if (!strip) return;
    setM({
      offset: strip.scrollLeft,
      max: Math.max(0, strip.scrollWidth - strip.clientWidth),
      visible: strip.clientWidth,
      content: strip.scrollWidth,
      track: trackRef.current?.clientWidth ?? strip.clientWidth,
    });
  }, []);

  useEffect(() => {
    const strip = stripRef.current;
    if (!strip) return;
    // Fonts and the dialog's opening animation settle over a few frames.
    let f2 = 0;
    const f1 = requestAnimationFrame(() => {
      measure();
      f2 = requestAnimationFrame(measure);
    });
    const later = setTimeout(measure, 120);
    const observer = typeof ResizeObserver === 'undefined' ? undefined : new ResizeObserver(measure);
    observer?.observe(strip);
    for (const child of Array.from(strip.children)) observer?.observe(child);
    window.addEventListener('resize', measure);
    return () => {
      cancelAnimationFrame(f1);
      cancelAnimationFrame(f2);
      clearTimeout(later);
      observer?.disconnect();
      window.removeEventListener('resize', measure);
    };
  }, [measure, items, showLabels]);

  const thumb = thumbWidth(m.visible, m.content, m.track);
  return (
    <div>
      <div ref={stripRef} data-preview-strip onScroll={measure} className="flex gap-1 overflow-x-hidden rounded-xl bg-white p-1.5 shadow-md">
        {/* A preview: no chip acts, the More chip neither (it would reset the unsaved ticks). */}
        {[...items, more].map((item) => (
          <NodeToolbarButton key={item.id} item={{ ...item, onClick: () => {} }} showLabel={showLabels} />
        ))}
      </div>
      <input
        ref={trackRef}
        type="range"
        data-preview-scroll
        aria-label={t('canvas.imageTools.preview')}
        className="preview-strip-range mt-2 w-full"
        style={{ '--thumb-width': `${thumb}px` } as CSSProperties}
        min={0}
        max={m.max}
        step={1}
        value={Math.min(m.offset, m.max)}
        disabled={m.max <= 0}
        onChange={(e) => {
          const strip = stripRef.current;
          if (strip) strip.scrollLeft = Number(e.target.value);
          measure();
        }}
      />
      <div className="mt-3 flex h-32 flex-col items-center justify-center gap-2 rounded-xl border border-dashed border-neutral-300 bg-neutral-50 text-neutral-500">
        <ImageIcon size={28} />
        <span>{t('canvas.imageTools.imageNode')}</span>
      </div>
    </div>
  );
}
