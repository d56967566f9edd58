// The strip of nodes connected into a node; groups show their members.
import { Plus } from 'lucide-react';
import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import { getGroupMembers } from '../../canvas-model/nodeReferences';
import type { CanvasNode } from '../../canvas-model/types';
import { useCanvasColors } from '../../canvas/palette';
import { ReferenceChip } from './ReferenceChip';
import { Tooltip } from '../../app/tooltip/Tooltip';

export interface ReferenceEntry {
  node: CanvasNode;
  /** The connected node the entry came through: a group for its members. */
  via: string;
}

export function referenceEntries(connectedNodes: readonly CanvasNode[], nodes: readonly CanvasNode[]): ReferenceEntry[] {
  return connectedNodes.flatMap((c) => (c.type === 'group' ? getGroupMembers(c.id, nodes).map((m) => ({ node: m, via: c.id })) : [{ node: c, via: c.id }]));
}

export interface ConnectedReferencesBarProps {
  nodeId: string;
  nodes: readonly CanvasNode[];
  connectedNodes: readonly CanvasNode[];
  onDisconnect(sourceNodeId: string, nodeId: string): void;
  onStartSelection(nodeId: string): void;
}

export const ConnectedReferencesBar = memo(function ConnectedReferencesBar({ nodeId, nodes, connectedNodes, onDisconnect, onStartSelection }: ConnectedReferencesBarProps) {
  const { t } = useTranslation();
  const colors = useCanvasColors();
  const entries = referenceEntries(connectedNodes, nodes);
  return (
    <div data-references-bar className="flex flex-col gap-1.5">
      <span className="text-xs" style={{ color: colors.node.muted }}>
        {t('canvas.references.title')}
      </span>
      <div className="flex items-center gap-2 overflow-x-auto pb-1">
        {entries.map((e) => (
          <ReferenceChip key={`${e.via}:${e.node.id}`} node={e.node} onRemove={() => onDisconnect(e.via, nodeId)} />
        ))}
        <Tooltip title={t('canvas.references.select')} mouseEnterDelay={0.2}>
          <button
            type="button"
            aria-label={t('canvas.references.select')}
            data-reference-select
            className="flex h-12 w-12 shrink-0 items-center justify-center rounded-lg border border-dashed"
            style={{ borderColor: colors.node.stroke, color: colors.node.muted }}
            onMouseDown={(e) => e.stopPropagation()}
            onClick={() => onStartSelection(nodeId)}
          >
            <Plus size={18} />
          </button>
        </Tooltip>
      </div>
    </div>
  );
});
