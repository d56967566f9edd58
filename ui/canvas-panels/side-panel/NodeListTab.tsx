// The canvas tab: every node in canvas order with groups carrying their members, a type filter
// and search, focus and preview, and a selection mode that exports the ticked nodes as a zip.
// Ticks live here, not in the rows, so those of rows scrolled out of view still count and export.
import { App as AntdApp, Button } from 'antd';
import { memo, useCallback, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import type { CanvasNode } from '../../canvas-model/types';
import { exportNodesZip } from '../../library/archives/nodeArchive';
import { NodeListControls, NodeListSearch } from './NodeListControls';
import { NodeListRow } from './NodeListRow';
import { NodeListWindow } from './NodeListWindow';
import { toggled } from './panelParts';
import { markNodeListRender, markNodeListRendered } from './rowRenderStats';
import { allPassingTicked, buildNodeList, nodeListImage, nodeListSubtitle, nodeListTitle, tickedNodes, toggleAllTicks, type NodeListFilter, type NodeListRow as NodeListRowData } from './nodeListRules';

export interface NodeListTabProps {
  nodes: readonly CanvasNode[];
  selectedNodeIds: ReadonlySet<string>;
  onFocusNode(id: string): void;
  onPreviewNode(id: string): void;
  /** Writes the archive; the landed node export by default. */
  exportNodes?: (nodes: readonly CanvasNode[], name: string) => Promise<unknown>;
}

// Rendered last in the list, so the list's own render time ends here.
function ListRenderEnd() {
  markNodeListRendered();
  return null;
}

export const NodeListTab = memo(function NodeListTab({ nodes, selectedNodeIds, onFocusNode, onPreviewNode, exportNodes = exportNodesZip }: NodeListTabProps) {
  markNodeListRender();
  const { t } = useTranslation();
  const { message } = AntdApp.useApp();
  const [filter, setFilter] = useState<NodeListFilter>('all');
  const [search, setSearch] = useState('');
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(() => new Set());
  const [selectionMode, setSelectionMode] = useState(false);
  const [ticked, setTicked] = useState<ReadonlySet<string>>(() => new Set());
  const [exporting, setExporting] = useState(false);

  const { rows, passing } = useMemo(() => buildNodeList(nodes, filter, search, collapsed), [nodes, filter, search, collapsed]);

  // Row handlers stay the same across renders so memoised rows skip; they read the latest state.
  const live = useRef({ selectionMode, onFocusNode, onPreviewNode });
  live.current = { selectionMode, onFocusNode, onPreviewNode };
  const onActivate = useCallback((id: string) => {
    if (!live.current.selectionMode) return live.current.onFocusNode(id);
    setTicked((prev) => toggled(prev, id));
  }, []);
  const onToggleGroup = useCallback((id: string) => {
    setCollapsed((prev) => toggled(prev, id));
  }, []);
  const onPreview = useCallback((id: string) => live.current.onPreviewNode(id), []);

  const leaveSelection = useCallback(() => {
    setSelectionMode(false);
    setTicked(new Set());
  }, []);
  const toggleSelection = useCallback(() => (selectionMode ? leaveSelection() : setSelectionMode(true)), [selectionMode, leaveSelection]);

  // Ticks of nodes deleted meanwhile neither count nor export.
  const chosen = useMemo(() => tickedNodes(nodes, ticked), [nodes, ticked]);

  const exportTicked = async () => {
    if (chosen.length === 0 || exporting) return;
    setExporting(true);
    const key = 'side-panel-export';
    void message.open({ key, type: 'loading', content: t('canvas.sidePanel.exporting'), duration: 0 });
    try {
      await exportNodes(chosen, t('canvas.sidePanel.exportName', { count: chosen.length }));
      void message.open({ key, type: 'success', content: t('canvas.sidePanel.exported', { count: chosen.length }) });
      leaveSelection();
    } catch (error) {
      console.error(error);
      void message.open({ key, type: 'error', content: t('canvas.sidePanel.exportFailed') });
    } finally {
      setExporting(false);
    }
  };

  const untitled = t('canvas.node.untitled');
  const focusText = t('canvas.sidePanel.focusNode');
  const previewText = t('canvas.sidePanel.preview');
  const everyTicked = allPassingTicked(passing, ticked);
  const renderRow = ({ node, member, hasMembers }: NodeListRowData) => (
    <NodeListRow
      id={node.id}
      type={node.type}
      title={nodeListTitle(node, untitled)}
      subtitle={nodeListSubtitle(node)}
      status={node.metadata.status}
      image={nodeListImage(node)}
      member={member}
      hasMembers={hasMembers}
      collapsed={collapsed.has(node.id)}
      highlighted={selectionMode ? ticked.has(node.id) : selectedNodeIds.has(node.id)}
      selectionMode={selectionMode}
      ticked={ticked.has(node.id)}
      focusText={focusText}
      previewText={previewText}
      onActivate={onActivate}
      onToggleGroup={onToggleGroup}
      onPreview={onPreview}
    />
  );

  return (
    <div className="flex h-full min-h-0 flex-col" data-node-list data-node-list-rows={rows.length}>
      <div className="flex flex-col gap-2 px-3 pb-2 pt-3">
        <div className="flex items-center gap-2">
          <span className="min-w-0 flex-1 truncate text-[13px] font-medium">
            {t('canvas.sidePanel.elements')}
            {passing.length > 0 && <span className="ml-1.5 text-xs text-muted-foreground">{passing.length}</span>}
          </span>
          <NodeListControls selectionMode={selectionMode} filter={filter} onToggleSelection={toggleSelection} onFilter={setFilter} />
        </div>
        <NodeListSearch search={search} onSearch={setSearch} />
      </div>
      {rows.length === 0 ? (
        <p className="px-3 py-10 text-center text-xs text-muted-foreground">{t('canvas.sidePanel.noNodes')}</p>
      ) : (
        <NodeListWindow rows={rows} resetKey={`${filter}\n${search}`} renderRow={renderRow} />
      )}
      {selectionMode && (
        <div className="flex items-center gap-2 border-t border-border px-3 py-2">
          <Button size="small" onClick={() => setTicked(toggleAllTicks(passing, ticked))}>
            {everyTicked ? t('canvas.sidePanel.clearAll') : t('workbench.selectAll')}
          </Button>
          <span className="min-w-0 flex-1 truncate text-xs text-muted-foreground" data-node-list-count>
            {t('canvas.sidePanel.selected', { count: chosen.length })}
          </span>
          <Button size="small" type="primary" disabled={chosen.length === 0 || exporting} loading={exporting} onClick={() => void exportTicked()} data-node-list-export>
            {t('canvas.exportSelected')}
          </Button>
        </div>
      )}
      <ListRenderEnd />
    </div>
  );
});
