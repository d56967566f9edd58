// The floating bar of actions above one node. It keeps only the quick-tools preference and the
// dialog's working copy; the page says which node it serves and receives every action.
import { App as AntdApp } from 'antd';
import { Ellipsis } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, useState, type SyntheticEvent } from 'react';
import { useTranslation } from 'react-i18next';

import { copyWithNotice } from '../../app/copyWithNotice';
import type { CanvasNode, ViewTransform } from '../../canvas-model/types';
import { QuickToolsDialog } from './QuickToolsDialog';
import { loadQuickToolsPrefs, normalizeQuickToolIds, saveQuickToolsPrefs, type QuickToolsPrefs } from './quickToolsPrefs';
import { NodeToolbarButton } from './NodeToolbarButton';
import { buildNodeToolItems, quickToolChoices, shownToolbar, type NodeToolItem, type ToolbarHandlers } from './toolItems';
import { toolbarAnchor, toolbarHeight, toolbarShift } from './toolbarPlacement';

const stop = (e: SyntheticEvent) => e.stopPropagation();

export interface NodeToolbarProps {
  node: CanvasNode | undefined;
  viewport: ViewTransform;
  onKeep(id: string): void;
  onLeave(): void;
  /** Everything but `onCopyPrompt`, which the toolbar does itself; an absent handler hides its button. */
  actions: Omit<ToolbarHandlers, 'onCopyPrompt'>;
  extraTools?: NodeToolItem[];
  /** Whether the quick-tools dialog is open; the page holds it with its other dialogs. */
  quickToolsOpen: boolean;
  onQuickToolsOpenChange(open: boolean, nodeId: string): void;
  /** Another page dialog is open over the bar. */
  dialogOpen?: boolean;
}

export function NodeToolbar({ node, viewport, onKeep, onLeave, actions, extraTools = [], quickToolsOpen, onQuickToolsOpenChange, dialogOpen = false }: NodeToolbarProps) {
  const { t } = useTranslation();
  const { message } = AntdApp.useApp();
  // Read once per mount; written only by Save.
  const [prefs, setPrefs] = useState<QuickToolsPrefs>(() => loadQuickToolsPrefs());
  const [working, setWorking] = useState<QuickToolsPrefs>(prefs);
  const dialogNodeRef = useRef<string | null>(null);

  const nodeId = node?.id;
  // Another node (or none) closes the dialog, the working copy unsaved.
  useEffect(() => {
    const owner = dialogNodeRef.current;
    if (quickToolsOpen && owner !== null && owner !== nodeId) onQuickToolsOpenChange(false, owner);
  }, [nodeId, quickToolsOpen, onQuickToolsOpenChange]);
  // However it closes (buttons, Escape, another node), the page hears that the bar let go.
  const wasOpen = useRef(quickToolsOpen);
  useEffect(() => {
    if (wasOpen.current && !quickToolsOpen) {
      dialogNodeRef.current = null;
      onLeave();
    }
    wasOpen.current = quickToolsOpen;
  }, [quickToolsOpen, onLeave]);

  // A wide bar (many tools with labels) over a node near the edge stays inside the canvas area,
  // measured again whenever the area changes size (the side panel opening or closing beside it).
  const barRef = useRef<HTMLDivElement | null>(null);
  const [shift, setShift] = useState(0);
  const measure = useRef(() => {});
  measure.current = () => {
    const el = barRef.current;
    const area = el?.offsetParent as HTMLElement | null | undefined;
    if (!el || !area || !node) return;
    setShift(toolbarShift(node, viewport, el.offsetWidth, area.clientWidth));
  };
  useLayoutEffect(() => measure.current());
  const serving = node !== undefined;
  useEffect(() => {
    const area = barRef.current?.offsetParent;
    if (!serving || !area || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => measure.current());
    observer.observe(area);
    return () => observer.disconnect();
  }, [serving]);

  if (!node) return null;

  const handlers: ToolbarHandlers = {
    ...actions,
    onCopyPrompt(n) {
      const prompt = typeof n.metadata.prompt === 'string' ? n.metadata.prompt.trim() : '';
      if (!prompt) void message.warning(t('canvas.nodeToolbar.noPrompt'));
      else void copyWithNotice(prompt, t('common.promptCopied'), message);
    },
  };
  const all = buildNodeToolItems(node, handlers, t);
  const shown = shownToolbar(node, all, prefs, extraTools);
  const more: NodeToolItem = {
    id: 'more',
    title: t('canvas.imageTools.configure'),
    label: t('canvas.imageTools.more'),
    icon: <Ellipsis size={16} />,
    active: quickToolsOpen,
    onClick() {
      onKeep(node.id);
      setWorking(prefs);
      dialogNodeRef.current = node.id;
      onQuickToolsOpenChange(true, node.id);
    },
  };
  const close = () => onQuickToolsOpenChange(false, node.id);
  const { left, top } = toolbarAnchor(node, viewport);

  return (
    <>
      <div
        ref={barRef}
        data-node-toolbar={node.id}
        data-canvas-no-zoom
        className="absolute z-40 flex items-center gap-0.5 rounded-xl bg-white px-1.5 shadow-[0_4px_16px_rgba(15,23,42,0.16)]"
        style={{ left, top, height: toolbarHeight, transform: `translate(calc(-50% + ${shift}px), -100%)`, color: '#1f2937' }}
        onMouseDown={stop}
        onPointerDown={stop}
        onDoubleClick={stop}
        onContextMenu={stop}
        onMouseEnter={() => onKeep(node.id)}
        onMouseLeave={() => {
          if (!quickToolsOpen) onLeave();
        }}
      >
        {shown.items.map((item) => (
          <NodeToolbarButton key={item.id} item={item} showLabel={shown.showLabels} quiet={quickToolsOpen || dialogOpen} />
        ))}
        {/* Tooltips of the bar stay hidden behind an open dialog. */}
        {shown.withMore && <NodeToolbarButton item={more} showLabel={shown.showLabels} quiet={quickToolsOpen || dialogOpen} />}
      </div>
      {shown.withMore && (
        // The dialog's portal still bubbles through the canvas in React's tree: presses in it must not deselect.
        <div className="contents" onMouseDown={stop} onPointerDown={stop} onClick={stop} onDoubleClick={stop} onContextMenu={stop}>
        <QuickToolsDialog
          open={quickToolsOpen}
          tools={quickToolChoices(all)}
          selectedIds={working.ids}
          showLabels={working.showLabels}
          more={more}
          onToggle={(id, on) =>
            setWorking((w) => ({ ...w, ids: normalizeQuickToolIds(on ? [...w.ids, id] : w.ids.filter((x) => x !== id)) }))
          }
          onShowLabelsChange={(on) => setWorking((w) => ({ ...w, showLabels: on }))}
          onCancel={close}
          onSave={() => {
            setPrefs(working);
            saveQuickToolsPrefs(working);
            close();
          }}
        />
        </div>
      )}
    </>
  );
}
