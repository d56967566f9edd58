import { memo, type MouseEvent } from 'react';

import type { CanvasConnection, CanvasNode, Point } from '../canvas-model/types';
import { connectionPathD, pendingPathD, type PendingConnection } from './interactionMath';
import type { CanvasColors } from './palette';
import { countConnectionRender } from './renderStats';
import { sameConnectionPathProps } from './viewProps';

export interface ConnectionHandlers {
  onSelect(id: string): void;
  onContextMenu(event: MouseEvent, id: string): void;
}

export interface ConnectionPathProps {
  connection: CanvasConnection;
  from: CanvasNode;
  to: CanvasNode;
  active: boolean;
  colors: CanvasColors;
  handlers: ConnectionHandlers;
}

// Two elements per connection, no group around them: a batch of new connections mounts fewer.
const hitStyle = { pointerEvents: 'stroke', cursor: 'pointer' } as const;

export const ConnectionPath = memo(function ConnectionPath({ connection, from, to, active, colors, handlers }: ConnectionPathProps) {
  countConnectionRender();
  const d = connectionPathD(from, to);
  const stroke = active ? colors.node.activeStroke : colors.node.muted;
  return (
    <>
      <path
        data-connection-path={connection.id}
        d={d}
        fill="none"
        stroke={stroke}
        strokeWidth={active ? 3 : 2}
        opacity={active ? 1 : 0.82}
        style={active ? { filter: `drop-shadow(0 0 8px ${colors.node.activeStroke}66)` } : undefined}
        pointerEvents="none"
      />
      <path
        data-connection-id={connection.id}
        d={d}
        fill="none"
        stroke="transparent"
        strokeWidth={16}
        style={hitStyle}
        onPointerDown={(e) => e.button !== 1 && e.stopPropagation()}
        onClick={(e) => {
          e.stopPropagation();
          handlers.onSelect(connection.id);
        }}
        onContextMenu={(e) => {
          e.preventDefault();
          e.stopPropagation();
          handlers.onContextMenu(e, connection.id);
        }}
      />
    </>
  );
}, sameConnectionPathProps);

export function PendingConnectionPath({ node, handle, mouseWorld, target, colors }: { node?: CanvasNode; handle: PendingConnection; mouseWorld: Point; target?: CanvasNode; colors: CanvasColors }) {
  if (!node) return null;
  return <path data-pending-connection d={pendingPathD(node, handle, mouseWorld, target)} fill="none" stroke={colors.node.activeStroke} strokeWidth={2} strokeDasharray="5,5" pointerEvents="none" />;
}

export interface ConnectionLayerProps {
  connections: readonly CanvasConnection[];
  nodeById: ReadonlyMap<string, CanvasNode>;
  activeIds: ReadonlySet<string>;
  colors: CanvasColors;
  handlers: ConnectionHandlers;
  pending?: { node?: CanvasNode; handle: PendingConnection; mouseWorld: Point; target?: CanvasNode };
}

/** One vector layer at the world origin; only the invisible hit paths take presses. */
export const ConnectionLayer = memo(function ConnectionLayer({ connections, nodeById, activeIds, colors, handlers, pending }: ConnectionLayerProps) {
  return (
    <svg
      data-connection-layer
      width={10000}
      height={10000}
      className="absolute left-0 top-0"
      style={{ overflow: 'visible', pointerEvents: 'none' }}
    >
      {connections.map((c) => {
        const from = nodeById.get(c.fromNodeId);
        const to = nodeById.get(c.toNodeId);
        if (!from || !to) return null;
        return <ConnectionPath key={c.id} connection={c} from={from} to={to} active={activeIds.has(c.id)} colors={colors} handlers={handlers} />;
      })}
      {pending && <PendingConnectionPath {...pending} colors={colors} />}
    </svg>
  );
});


/**
 * Copies of the dragged nodes' connections while a drag moves them, on a small layer of their
 * own: each frame redraws those few paths, not the layer of every connection. The page fills it.
 */
export const DragConnectionLayer = memo(function DragConnectionLayer() {
  return <svg data-drag-connections width={1} height={1} className="pointer-events-none absolute left-0 top-0" style={{ overflow: 'visible' }} />;
});

export function SelectionBoxView({ box, k, colors }: { box: { startWorldX: number; startWorldY: number; currentWorldX: number; currentWorldY: number }; k: number; colors: CanvasColors }) {
  const x = Math.min(box.startWorldX, box.currentWorldX);
  const y = Math.min(box.startWorldY, box.currentWorldY);
  return (
    <svg data-selection-box className="pointer-events-none absolute left-0 top-0" width={1} height={1} style={{ overflow: 'visible', zIndex: 60 }}>
      <rect
        x={x}
        y={y}
        width={Math.abs(box.currentWorldX - box.startWorldX)}
        height={Math.abs(box.currentWorldY - box.startWorldY)}
        fill={colors.canvas.selectionFill}
        stroke={colors.canvas.selectionStroke}
        strokeOpacity={0.55}
        strokeWidth={1 / k}
        strokeDasharray={`${6 / k} ${4 / k}`}
      />
    </svg>
  );
}
