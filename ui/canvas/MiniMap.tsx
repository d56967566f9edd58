import { memo, useMemo, useRef, type PointerEvent } from 'react';

import { getNodeTypeDefinition } from '../canvas-model/nodeRegistry';
import type { CanvasNode, ViewTransform } from '../canvas-model/types';
import { useCanvasColors } from './palette';
import { minimapBounds, minimapSize, minimapToWorld, minimapViewRect, recentreOn, worldToMinimap, type MinimapBounds, type Size } from './viewportMath';

/** All node rectangles as one path per colour, so thousands of nodes stay cheap to draw. */
const MiniMapNodes = memo(function MiniMapNodes({ nodes, bounds, muted }: { nodes: readonly CanvasNode[]; bounds: MinimapBounds; muted: string }) {
  const paths = useMemo(() => {
    const byColour = new Map<string, string[]>();
    for (const n of nodes) {
      const colour = getNodeTypeDefinition(n.type)?.minimapColor ?? muted;
      const p = worldToMinimap(n.position, bounds);
      const w = Math.max(n.width * bounds.scale, 2);
      const h = Math.max(n.height * bounds.scale, 2);
      let list = byColour.get(colour);
      if (!list) byColour.set(colour, (list = []));
      list.push(`M${p.x.toFixed(2)} ${p.y.toFixed(2)}h${w.toFixed(2)}v${h.toFixed(2)}h${(-w).toFixed(2)}z`);
    }
    return [...byColour].map(([colour, d]) => ({ colour, d: d.join('') }));
  }, [nodes, bounds, muted]);
  return (
    <g opacity={0.8}>
      {paths.map((p) => (
        <path key={p.colour} d={p.d} fill={p.colour} />
      ))}
    </g>
  );
});

export interface MiniMapProps {
  nodes: readonly CanvasNode[];
  viewport: ViewTransform;
  viewportSize: Size;
  onViewportChange(view: ViewTransform): void;
}

export function MiniMap({ nodes, viewport, viewportSize, onViewportChange }: MiniMapProps) {
  const colors = useCanvasColors();
  const bounds = useMemo(() => minimapBounds(nodes), [nodes]);
  const pressed = useRef(false);
  const view = minimapViewRect(viewport, viewportSize, bounds);

  const recentre = (e: PointerEvent<HTMLDivElement>) => {
    const box = e.currentTarget.getBoundingClientRect();
    const w = minimapToWorld({ x: e.clientX - box.left, y: e.clientY - box.top }, bounds);
    onViewportChange(recentreOn(w, viewport, viewportSize));
  };

  return (
    <div
      data-canvas-minimap
      data-canvas-no-zoom
      className="absolute z-30 overflow-hidden rounded-xl border shadow-lg"
      style={{ left: 24, bottom: 96, width: minimapSize.width, height: minimapSize.height, background: colors.toolbar.panel, borderColor: colors.toolbar.border }}
      onPointerDown={(e) => {
        e.preventDefault();
        e.stopPropagation();
        e.currentTarget.setPointerCapture?.(e.pointerId);
        pressed.current = true;
        recentre(e);
      }}
      onPointerMove={(e) => pressed.current && recentre(e)}
      onPointerUp={() => (pressed.current = false)}
      onPointerLeave={() => (pressed.current = false)}
    >
      <svg width={minimapSize.width} height={minimapSize.height} className="pointer-events-none block">
        <MiniMapNodes nodes={nodes} bounds={bounds} muted={colors.node.muted} />
        <rect x={view.x} y={view.y} width={view.width} height={view.height} fill={`${colors.node.activeStroke}18`} stroke={colors.node.activeStroke} />
      </svg>
    </div>
  );
}
