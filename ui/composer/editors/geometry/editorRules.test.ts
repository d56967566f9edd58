import { describe, expect, it } from 'vitest';

import { historyKeyOf } from '../editorKeys';
import { anglePreviewTransform, defaultCameraAngle } from './angle';
import { clampBrushSize, pointerToImage } from './brush';
import { fitLongEdge, initialUpscaleTarget, upscaleTargets, upscaleVerdict } from './resize';
import { clampSplitCount, clampSplitLine, defaultSplitGrid, evenSplitLines, largestGapMidpoint, pushSplitHistory, redoSplit, settledGrid, splitPositions, undoSplit, type SplitHistory } from './split';
import { anchoredScroll, fitStageMedia, stageLayout, zoomAnchor } from './stage';

describe('split cuts', () => {
  it.each([
    ['rows 3 without lines at 100 px', [], 100, 3, [0, 33, 66, 100]],
    ['lines at the edges and beyond are dropped', [0, 1, 1.2, -0.1, 0.5], 100, 2, [0, 50, 100]],
    ['lines are sorted', [0.75, 0.25], 200, 3, [0, 50, 150, 200]],
    ['two lines on one pixel give an empty band', [0.5, 0.502], 100, 3, [0, 50, 50, 100]],
    ['no lines and a count below one give one band', [], 7, 0, [0, 7]],
  ])('%s', (_name, lines, size, count, cuts) => expect(splitPositions(lines, size, count)).toEqual(cuts));

  it('even lines, gap midpoints and clamps', () => {
    expect(evenSplitLines(3)).toEqual([1 / 3, 2 / 3]);
    expect(evenSplitLines(1)).toEqual([]);
    expect(largestGapMidpoint([0.5])).toBe(0.25);
    expect(largestGapMidpoint([0.2, 0.9])).toBeCloseTo(0.55);
    expect(largestGapMidpoint([])).toBe(0.5);
    expect(clampSplitLine(0.001, 0, 0.5)).toBeCloseTo(0.01);
    expect(clampSplitLine(0.7, 0.2, 0.705)).toBeCloseTo(0.695);
  });

  it.each([
    [3, 2, 3],
    [20, 2, 12],
    [0, 2, 1],
    [2.6, 2, 3],
    ['x', 2, 1],
    [null, 5, 5],
  ])('count field %s (current %d) gives %d', (v, current, want) => expect(clampSplitCount(v, current)).toBe(want));

  it('keeps fifty changes: the 51st drops the oldest', () => {
    let history: SplitHistory = { undo: [], redo: [{ ...defaultSplitGrid }] };
    for (let i = 1; i <= 51; i += 1) history = pushSplitHistory(history, { ...defaultSplitGrid, rows: i, horizontalLines: evenSplitLines(i) });
    expect(history.undo.length).toBe(50);
    expect(history.undo[0].rows).toBe(2);
    expect(history.undo[49].rows).toBe(51);
    expect(history.redo).toEqual([]);
  });

  it('undo and redo swap whole grids, copies not shared', () => {
    const first = { ...defaultSplitGrid, verticalLines: [0.5] };
    const history = pushSplitHistory({ undo: [], redo: [] }, first);
    first.verticalLines.push(0.9);
    const current = { ...defaultSplitGrid, verticalLines: [0.3, 0.6] };
    const back = undoSplit(history, current)!;
    expect(back.grid.verticalLines).toEqual([0.5]);
    const again = redoSplit(back.history, back.grid)!;
    expect(again.grid.verticalLines).toEqual([0.3, 0.6]);
    expect(undoSplit({ undo: [], redo: [] }, current)).toBeNull();
  });

  it('returns its counts taken from the lines', () => {
    expect(settledGrid({ rows: 7, columns: 1, horizontalLines: [0.5], verticalLines: [0.2, 0.4] })).toMatchObject({ rows: 2, columns: 3 });
  });
});

describe('upscale targets', () => {
  it('fits the long edge, never past 4096', () => {
    expect(fitLongEdge(1000, 500, 5000)).toEqual({ width: 4096, height: 2048 });
    expect(fitLongEdge(2000, 1000, 2048)).toEqual({ width: 2048, height: 1024 });
    expect(fitLongEdge(0, 0, 1024)).toEqual({ width: 1, height: 1 });
  });

  it('a 2000 x 1000 picture starts at 2048 with 1K disabled', () => {
    expect(initialUpscaleTarget(2000)).toBe(2048);
    expect(upscaleTargets.filter((t) => 2000 >= t.value).map((t) => t.label)).toEqual(['1K']);
    expect(upscaleVerdict({ width: 2000, height: 1000 }, 2048)).toEqual({ possible: true });
  });

  it.each([
    [{ width: 4096, height: 4096 }, 4096, 'maxReached'],
    [{ width: 5000, height: 100 }, 4096, 'maxReached'],
    [{ width: 2048, height: 1000 }, 2048, 'targetReached'],
    [null, 2048, 'unknown'],
  ] as const)('%j at %d cannot be upscaled: %s', (size, target, reason) => expect(upscaleVerdict(size, target)).toEqual({ possible: false, reason }));

  it('a 4096 px picture has no target left', () => {
    expect(initialUpscaleTarget(4096)).toBe(4096);
    expect(upscaleTargets.every((t) => 4096 >= t.value)).toBe(true);
  });
});

describe('the brush', () => {
  it.each([
    [131, 132],
    [100 + 31, 132],
    [129, 130],
    [7, 8],
    [161, 160],
    [-50, 8],
  ])('%d becomes %d', (v, want) => expect(clampBrushSize(v)).toBe(want));

  it('maps a screen point to the image pixel at any zoom', () => {
    expect(pointerToImage({ x: 150, y: 60 }, { left: 50, top: 10, width: 400, height: 200 }, { width: 4000, height: 2000 })).toEqual({ x: 1000, y: 500 });
  });
});

describe('the stage', () => {
  it('fits the picture inside the padding and never enlarges it', () => {
    expect(fitStageMedia({ width: 4000, height: 2000 }, { width: 632, height: 432 })).toEqual({ width: 600, height: 300 });
    expect(fitStageMedia({ width: 100, height: 50 }, { width: 632, height: 432 })).toEqual({ width: 100, height: 50 });
    expect(fitStageMedia(null, { width: 632, height: 432 })).toEqual({ width: 0, height: 0 });
  });

  it('centres a smaller picture', () => {
    expect(stageLayout({ width: 100, height: 50 }, 1, { width: 600, height: 400 }).offset).toEqual({ x: 250, y: 175 });
  });

  it.each([
    [2, { x: 150, y: 100 }],
    [4, { x: 420, y: 310 }],
    [1.44, { x: 300, y: 200 }],
  ])('zooming to %d keeps the image point under the pointer %j', (zoom, pointer) => {
    const viewport = { width: 600, height: 400 };
    const fitted = fitStageMedia({ width: 3000, height: 1800 }, viewport);
    const before = stageLayout(fitted, 1, viewport);
    const box = { left: 0, top: 0, ...viewport };
    const stageRect = { left: before.offset.x, top: before.offset.y, width: before.zoomed.width, height: before.zoomed.height };
    const anchor = zoomAnchor(pointer, stageRect, box);
    const imagePoint = { x: anchor.fraction.x * 3000, y: anchor.fraction.y * 1800 };
    const after = stageLayout(fitted, zoom, viewport);
    const scroll = anchoredScroll(anchor, viewport, after.zoomed);
    // Where that image point is on screen after the zoom and the scroll.
    const screenX = after.offset.x - scroll.left + (imagePoint.x / 3000) * after.zoomed.width;
    const screenY = after.offset.y - scroll.top + (imagePoint.y / 1800) * after.zoomed.height;
    expect(screenX).toBeCloseTo(pointer.x);
    expect(screenY).toBeCloseTo(pointer.y);
  });
});

describe('editor keys', () => {
  const k = (key: string, mods: Partial<Record<'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey', boolean>> = {}) => ({ key, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...mods });
  it.each([
    [k('z', { ctrlKey: true }), true, 'undo'],
    [k('Z', { ctrlKey: true, shiftKey: true }), true, 'redo'],
    [k('z', { metaKey: true, shiftKey: true }), false, 'redo'],
    [k('y', { ctrlKey: true }), false, 'redo'],
    [k('y', { ctrlKey: true, shiftKey: true }), false, null],
    [k('z', { ctrlKey: true, altKey: true }), true, null],
    [k('Delete'), true, 'delete'],
    [k('Backspace'), true, 'delete'],
    [k('Backspace'), false, null],
    [k('z'), true, null],
  ])('%j (delete %s) is %s', (e, withDelete, want) => expect(historyKeyOf(e, withDelete)).toBe(want));
});

it('previews the default camera angle', () => {
  expect(anglePreviewTransform(defaultCameraAngle)).toBe('perspective(520px) rotateY(0deg) rotateX(3.15deg) scale(0.912)');
  expect(anglePreviewTransform({ horizontalAngle: 60, pitchAngle: -45, cameraDistance: 10, wideAngle: true })).toBe('perspective(520px) rotateY(-27deg) rotateX(-15.75deg) scale(0.72)');
});
