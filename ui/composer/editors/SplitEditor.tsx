// The split dialog: cut lines over the staged picture, added, dragged and deleted with a history
// fifty changes deep; the result is the grid with its counts taken from the lines.
import { Button, InputNumber } from 'antd';
import { Redo2, Undo2 } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import type { EditorProps } from './CropEditor';
import { useEditorKeys } from './editorKeys';
import { EditorModal } from './EditorModal';
import { followPointer } from './followPointer';
import { EditorStage, LoadFailed, StageImage, ZoomRow } from './EditorStage';
import {
  clampSplitCount,
  clampSplitLine,
  copyGrid,
  defaultSplitGrid,
  evenSplitLines,
  largestGapMidpoint,
  pushSplitHistory,
  redoSplit,
  settledGrid,
  splitMaxCount,
  undoSplit,
  type SplitGrid,
  type SplitHistory,
} from './geometry/split';
import { useEditorStage } from './useEditorStage';
import { sizeOf, useNaturalSize } from './useNaturalSize';

type Axis = 'horizontal' | 'vertical';
const linesKey = (axis: Axis) => (axis === 'horizontal' ? 'horizontalLines' : 'verticalLines');
const countKey = (axis: Axis) => (axis === 'horizontal' ? 'rows' : 'columns');

export function SplitEditor({ dataUrl, open, onClose, onConfirm }: EditorProps<SplitGrid>) {
  const shown = open && dataUrl !== '';
  return (
    <EditorModal open={shown} onClose={onClose} width={780} name="split">
      {shown && <SplitBody key={dataUrl} dataUrl={dataUrl} onClose={onClose} onConfirm={onConfirm} />}
    </EditorModal>
  );
}

function SplitBody({ dataUrl, onConfirm }: Omit<EditorProps<SplitGrid>, 'open'>) {
  const { t } = useTranslation();
  const natural = useNaturalSize(dataUrl, true);
  const image = sizeOf(natural);
  const stage = useEditorStage(image, true);
  const [grid, setGrid] = useState<SplitGrid>(() => copyGrid(defaultSplitGrid));
  const [history, setHistory] = useState<SplitHistory>({ undo: [], redo: [] });
  const [selected, setSelected] = useState<{ axis: Axis; index: number } | null>(null);
  const live = useRef({ grid, history });
  live.current = { grid, history };
  const endDrag = useRef<(() => void) | null>(null);
  useEffect(() => () => endDrag.current?.(), []);

  /** Every change goes through the history first. */
  const change = (next: SplitGrid) => {
    setHistory(pushSplitHistory(live.current.history, live.current.grid));
    setGrid(next);
  };
  const setCount = (axis: Axis, value: number | null) => {
    const n = clampSplitCount(value, grid[countKey(axis)]);
    setSelected(null);
    change({ ...copyGrid(grid), [countKey(axis)]: n, [linesKey(axis)]: evenSplitLines(n) });
  };
  const addLine = (axis: Axis) => {
    const lines = grid[linesKey(axis)];
    if (lines.length + 1 >= splitMaxCount) return;
    const line = largestGapMidpoint(lines);
    const sorted = [...lines, line].sort((a, b) => a - b);
    change({ ...copyGrid(grid), [linesKey(axis)]: sorted, [countKey(axis)]: sorted.length + 1 });
    setSelected({ axis, index: sorted.indexOf(line) });
  };
  const deleteSelected = () => {
    if (!selected) return;
    const lines = grid[linesKey(selected.axis)].filter((_, i) => i !== selected.index);
    change({ ...copyGrid(grid), [linesKey(selected.axis)]: lines, [countKey(selected.axis)]: lines.length + 1 });
    setSelected(null);
  };
  const resetLines = () => {
    setSelected(null);
    change({ ...copyGrid(grid), horizontalLines: evenSplitLines(grid.rows), verticalLines: evenSplitLines(grid.columns) });
  };
  const step = (fn: typeof undoSplit) => {
    const r = fn(live.current.history, live.current.grid);
    if (!r) return;
    setHistory(r.history);
    setGrid(r.grid);
    setSelected(null);
  };
  useEditorKeys(true, true, (key) => (key === 'undo' ? step(undoSplit) : key === 'redo' ? step(redoSplit) : deleteSelected()));

  const startDrag = (e: React.PointerEvent, axis: Axis, index: number) => {
    if (e.button !== 0 || !stage.stageRef.current) return;
    e.preventDefault();
    e.stopPropagation();
    endDrag.current?.();
    setSelected({ axis, index });
    setHistory(pushSplitHistory(live.current.history, live.current.grid));
    const box = stage.stageRef.current.getBoundingClientRect();
    const move = (ev: PointerEvent) => {
      const v = axis === 'horizontal' ? (ev.clientY - box.top) / Math.max(1, box.height) : (ev.clientX - box.left) / Math.max(1, box.width);
      setGrid((g) => {
        const lines = [...g[linesKey(axis)]];
        lines[index] = clampSplitLine(v, lines[index - 1] ?? 0, lines[index + 1] ?? 1);
        return { ...copyGrid(g), [linesKey(axis)]: lines };
      });
    };
    endDrag.current = followPointer(move, () => {
      endDrag.current = null;
    });
  };

  const rows = grid.horizontalLines.length + 1;
  const columns = grid.verticalLines.length + 1;
  const pieces = rows * columns;
  const average = image ? `${Math.max(1, Math.floor(image.width / columns))} x ${Math.max(1, Math.floor(image.height / rows))}` : t('canvas.editors.unknown');
  const line = (axis: Axis, value: number, index: number) => {
    const isSelected = selected?.axis === axis && selected.index === index;
    const colour = isSelected ? '#f59e0b' : 'rgba(255,255,255,.9)';
    const horizontal = axis === 'horizontal';
    return (
      <div
        key={`${axis}${index}`}
        data-split-line={`${axis}-${index}`}
        onPointerDown={(e) => startDrag(e, axis, index)}
        style={{
          position: 'absolute',
          ...(horizontal ? { left: 0, right: 0, top: `calc(${value * 100}% - 8px)`, height: 16, cursor: 'row-resize' } : { top: 0, bottom: 0, left: `calc(${value * 100}% - 8px)`, width: 16, cursor: 'col-resize' }),
          touchAction: 'none',
        }}
      >
        <div style={{ position: 'absolute', background: colour, boxShadow: '0 0 0 1px rgba(0,0,0,.55)', ...(horizontal ? { left: 0, right: 0, top: 7, height: 2 } : { top: 0, bottom: 0, left: 7, width: 2 }) }} />
      </div>
    );
  };
  return (
    <div className="flex flex-col gap-3">
      <div>
        <h3 className="text-base font-semibold m-0">{t('canvas.editors.splitTitle')}</h3>
        <div className="text-sm opacity-70 mt-1">{t('canvas.editors.splitDescription', { count: pieces })}</div>
        <div className="text-xs opacity-60 mt-1">{t('canvas.editors.splitHint')}</div>
      </div>
      {natural.state === 'failed' && <LoadFailed />}
      <div className="flex gap-4">
        <div className="flex-1 min-w-0 flex flex-col gap-2">
          <EditorStage stage={stage} name="split" height="max(300px, 340px)" media={<StageImage src={dataUrl} />}>
            {image && (
              <>
                {grid.horizontalLines.map((v, i) => line('horizontal', v, i))}
                {grid.verticalLines.map((v, i) => line('vertical', v, i))}
              </>
            )}
          </EditorStage>
          <div className="flex items-center gap-1 flex-wrap">
            <Button size="small" icon={<Undo2 size={14} />} title={t('canvas.editors.undoSplitTitle')} disabled={history.undo.length === 0} onClick={() => step(undoSplit)} data-split-undo>
              {t('canvas.editors.undoSplit')}
            </Button>
            <Button size="small" icon={<Redo2 size={14} />} title={t('canvas.editors.redoSplitTitle')} disabled={history.redo.length === 0} onClick={() => step(redoSplit)} data-split-redo>
              {t('canvas.editors.redoSplit')}
            </Button>
            <ZoomRow stage={stage} />
            <span className="ml-auto text-sm opacity-70" data-split-size>
              {image ? `${image.width} x ${image.height} px` : t('canvas.editors.loading')}
            </span>
          </div>
        </div>
        <div className="flex flex-col gap-3" style={{ width: 200, flex: '0 0 200px' }}>
          <label className="text-sm flex flex-col gap-1">
            {t('canvas.editors.rows')}
            <InputNumber min={1} max={splitMaxCount} precision={0} value={rows} onChange={(v) => setCount('horizontal', v)} data-split-rows className="w-full" />
          </label>
          <label className="text-sm flex flex-col gap-1">
            {t('canvas.editors.columns')}
            <InputNumber min={1} max={splitMaxCount} precision={0} value={columns} onChange={(v) => setCount('vertical', v)} data-split-columns className="w-full" />
          </label>
          <Button size="small" onClick={() => addLine('horizontal')} data-split-add="horizontal">
            {t('canvas.editors.horizontalLine')}
          </Button>
          <Button size="small" onClick={() => addLine('vertical')} data-split-add="vertical">
            {t('canvas.editors.verticalLine')}
          </Button>
          <Button size="small" disabled={!selected} onClick={deleteSelected} data-split-delete>
            {t('canvas.editors.deleteLine')}
          </Button>
          <Button size="small" onClick={resetLines} data-split-reset>
            {t('canvas.editors.resetLines')}
          </Button>
          <div className="text-sm flex justify-between" data-split-pieces>
            <span className="opacity-70">{t('canvas.editors.pieceCount')}</span>
            <span>{t('canvas.editors.pieces', { count: pieces })}</span>
          </div>
          <div className="text-sm flex justify-between" data-split-average>
            <span className="opacity-70">{t('canvas.editors.averageSize')}</span>
            <span>{average}</span>
          </div>
          <Button type="primary" block data-editor-confirm onClick={() => onConfirm(settledGrid(grid))}>
            {t('canvas.editors.generateChildren')}
          </Button>
        </div>
      </div>
    </div>
  );
}
