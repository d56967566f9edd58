// The resizable column at the left of the canvas: its opening and closing animation, the resize
// handle on its right edge, and the three tabs under a springing underline.
import { memo, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { useTranslation } from 'react-i18next';

import type { CanvasNode } from '../../canvas-model/types';
import type { AssetInsertion } from '../../library/pickers/assetToInsertion';
import { useCanvasColors } from '../../canvas/palette';
import { AssetsTab } from './AssetsTab';
import { NodeListTab } from './NodeListTab';
import { PromptsTab } from './PromptsTab';
import { countSidePanelRender } from './rowRenderStats';
import { sidePanelCloseMs, useSidePanelStore } from './sidePanelStore';

export interface CanvasSidePanelProps {
  nodes: readonly CanvasNode[];
  selectedNodeIds: ReadonlySet<string>;
  onFocusNode(id: string): void;
  onPreviewNode(id: string): void;
  onInsertAsset(insertion: AssetInsertion): void;
}

const tabs = ['canvas', 'assets', 'prompts'] as const;
type Tab = (typeof tabs)[number];

const easing = 'cubic-bezier(0.22, 1, 0.36, 1)';
// Overshoots a little and settles: the underline's spring.
const springEasing = 'cubic-bezier(0.34, 1.56, 0.64, 1)';

function TabBar({ tab, onChange }: { tab: Tab; onChange(tab: Tab): void }) {
  const { t } = useTranslation();
  const index = tabs.indexOf(tab);
  return (
    <div role="tablist" className="relative grid shrink-0 grid-cols-3 border-b border-border px-2">
      {tabs.map((id) => (
        <button
          key={id}
          type="button"
          role="tab"
          aria-selected={tab === id}
          data-side-panel-tab={id}
          className={`truncate px-1 py-2.5 text-[13px] font-medium transition-colors ${tab === id ? 'text-foreground' : 'text-muted-foreground hover:text-foreground'}`}
          onClick={() => onChange(id)}
        >
          {t(`canvas.sidePanel.${id}`)}
        </button>
      ))}
      <span
        aria-hidden
        data-side-panel-underline
        className="pointer-events-none absolute bottom-0 left-2 h-0.5"
        style={{ width: 'calc((100% - 1rem) / 3)', transform: `translateX(${index * 100}%)`, transition: `transform 0.45s ${springEasing}` }}
      >
        <span className="mx-auto block h-full w-10 rounded-full bg-primary" />
      </span>
    </div>
  );
}

function ResizeHandle({ onResizing }: { onResizing(on: boolean): void }) {
  const { t } = useTranslation();
  const [dragging, setDragging] = useState(false);
  const start = useRef({ x: 0, width: 0 });
  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    e.currentTarget.setPointerCapture?.(e.pointerId);
    start.current = { x: e.clientX, width: useSidePanelStore.getState().width };
    setDragging(true);
    onResizing(true);
  };
  const onPointerMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (!dragging) return;
    useSidePanelStore.getState().setWidth(start.current.width + e.clientX - start.current.x);
  };
  const end = () => {
    if (!dragging) return;
    setDragging(false);
    onResizing(false);
    useSidePanelStore.getState().commitWidth();
  };
  return (
    <div
      role="separator"
      aria-orientation="vertical"
      aria-label={t('canvas.sidePanel.resize')}
      title={t('canvas.sidePanel.resize')}
      data-side-panel-resize
      className="group absolute -right-2 top-0 z-10 flex h-full w-4 cursor-col-resize justify-center"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={end}
      onPointerCancel={end}
      onLostPointerCapture={end}
    >
      <span className={`h-full w-0.5 transition-colors ${dragging ? 'bg-primary' : 'bg-transparent group-hover:bg-border'}`} />
    </div>
  );
}

export const CanvasSidePanel = memo(function CanvasSidePanel(props: CanvasSidePanelProps) {
  countSidePanelRender();
  const { width, panelOpen, panelMounted, panelClosing } = useSidePanelStore();
  const [resizing, setResizing] = useState(false);
  const colors = useCanvasColors();
  const [tab, setTab] = useState<Tab>('canvas');
  const [visited, setVisited] = useState<ReadonlySet<Tab>>(() => new Set(['canvas']));
  // The first frame is drawn closed, so opening animates from nothing.
  const [entered, setEntered] = useState(false);
  useEffect(() => {
    if (!panelMounted) {
      setEntered(false);
      setTab('canvas');
      setVisited(new Set(['canvas']));
      return;
    }
    const frame = requestAnimationFrame(() => setEntered(true));
    return () => cancelAnimationFrame(frame);
  }, [panelMounted]);

  if (!panelMounted) return null;
  const shown = panelOpen && entered;
  const duration = resizing ? '0s' : `${sidePanelCloseMs / 1000}s`;
  const choose = (next: Tab) => {
    setTab(next);
    setVisited((prev) => (prev.has(next) ? prev : new Set([...prev, next])));
  };

  return (
    <div
      data-side-panel
      data-canvas-bar="left"
      data-side-panel-state={panelClosing ? 'closing' : shown ? 'open' : 'opening'}
      className="relative z-30 h-full shrink-0"
      style={{
        width: shown ? width + 1 : 0,
        opacity: shown ? 1 : 0,
        transition: `width ${duration} ${easing}, opacity ${duration} ${easing}`,
        pointerEvents: panelClosing ? 'none' : undefined,
      }}
    >
      <div className="h-full overflow-hidden">
        <aside
          data-canvas-no-zoom
          data-canvas-shortcuts-ignore
          className="flex h-full flex-col border-r"
          style={{
            width,
            background: colors.node.panel,
            borderColor: colors.node.stroke,
            color: colors.node.text,
            transform: `translateX(${shown ? 0 : panelClosing ? -28 : -48}px)`,
            transition: `transform ${duration} ${easing}`,
          }}
        >
          <TabBar tab={tab} onChange={choose} />
          <div className="relative min-h-0 flex-1">
            {tabs.map((id) =>
              visited.has(id) ? (
                <div key={id} role="tabpanel" data-side-panel-pane={id} className={`absolute inset-0 ${tab === id ? '' : 'hidden'}`}>
                  {id === 'canvas' ? (
                    <NodeListTab nodes={props.nodes} selectedNodeIds={props.selectedNodeIds} onFocusNode={props.onFocusNode} onPreviewNode={props.onPreviewNode} />
                  ) : id === 'assets' ? (
                    <AssetsTab onInsertAsset={props.onInsertAsset} />
                  ) : (
                    <PromptsTab onInsertAsset={props.onInsertAsset} />
                  )}
                </div>
              ) : null,
            )}
          </div>
        </aside>
      </div>
      {!panelClosing && <ResizeHandle onResizing={setResizing} />}
    </div>
  );
});
