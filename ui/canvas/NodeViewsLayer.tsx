// The mounted node views as one memoised layer. Its props leave out the view, so a page render
// that only takes a settled view (the end of a wheel or pan) does not walk a thousand views.
import { memo } from 'react';

import { isReferenceable } from '../canvas-model/nodeReferences';
import { getNodeTypeDefinition, isBuiltinNodeType, nodeTypeVersion, NodeTypeVersionStore } from '../canvas-model/nodeRegistry';
import type { CanvasNode } from '../canvas-model/types';
import { CanvasNodeView, type CanvasNodeViewProps, type ReferenceSelectionState } from './CanvasNodeView';

/** What every view gets as it is. */
type SharedViewProps = Pick<CanvasNodeViewProps, 'showImageInfo' | 'colors' | 'handlers' | 'pluginHost' | 'renderPanel' | 'renderNodeContent'>;

export interface NodeViewsLayerProps extends SharedViewProps {
  visibleNodes: readonly CanvasNode[];
  /** All nodes: whether a node can be referenced depends on the rest. */
  nodes: readonly CanvasNode[];
  /** The zoom, given only while plug-in views are mounted (built-in views follow the layer). */
  pluginScale: number | undefined;
  selectedNodeIds: ReadonlySet<string>;
  relatedIds: ReadonlySet<string>;
  focusNodeId: string | null;
  connectionTargetId: string | null;
  isConnecting: boolean;
  referenceTargetId: string | null;
  feedingIds: ReadonlySet<string>;
  panelNodeId: string | null;
  /** Resizing or box selecting: the panel steps aside. */
  panelHidden: boolean;
  groupChildCounts: ReadonlyMap<string, number>;
  groupDropTargetId: string | null;
  expandedBatches: ReadonlySet<string>;
}

/** The zoom a layer of these nodes needs: only plug-in views are given it. */
export const pluginScaleFor = (nodes: readonly CanvasNode[], k: number) => (nodes.some((n) => !isBuiltinNodeType(n.type)) ? k : undefined);

export const NodeViewsLayer = memo(function NodeViewsLayer(p: NodeViewsLayerProps) {
  // A plug-in registering its types renders this layer and its own nodes' views, not the page.
  NodeTypeVersionStore((s) => s.version);
  const refMode = p.referenceTargetId !== null;
  return (
    <>
      {p.visibleNodes.map((node) => {
        const def = isBuiltinNodeType(node.type) ? undefined : getNodeTypeDefinition(node.type);
        let refState: ReferenceSelectionState | undefined;
        if (refMode) refState = node.id === p.referenceTargetId ? 'target' : p.feedingIds.has(node.id) || !isReferenceable(node, p.nodes) ? 'disabled' : 'available';
        return (
          <CanvasNodeView
            key={node.id}
            data={node}
            scale={def ? p.pluginScale : undefined}
            isSelected={p.selectedNodeIds.has(node.id)}
            isRelated={p.relatedIds.has(node.id)}
            isFocusRelated={node.id === p.focusNodeId}
            isConnectionTarget={node.id === p.connectionTargetId}
            isConnecting={p.isConnecting}
            referenceSelectionState={refState}
            showPanel={p.panelNodeId === node.id && !p.panelHidden && !getNodeTypeDefinition(node.type)?.hidePanel}
            groupChildCount={p.groupChildCounts.get(node.id) ?? 0}
            isGroupDropTarget={node.id === p.groupDropTargetId}
            batchExpanded={p.expandedBatches.has(node.id)}
            showImageInfo={p.showImageInfo}
            typeVersion={nodeTypeVersion(node.type)}
            colors={p.colors}
            handlers={p.handlers}
            pluginHost={p.pluginHost}
            renderPanel={p.renderPanel}
            renderNodeContent={p.renderNodeContent}
          />
        );
      })}
    </>
  );
});
