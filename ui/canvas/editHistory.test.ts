import { describe, expect, it } from 'vitest';

import { EditHistory, type CanvasSnapshot, type HistoryScheduler } from './editHistory';

/** A clock that only moves when the test says so. */
class FakeScheduler implements HistoryScheduler {
  now = 0;
  private timers = new Map<number, { at: number; fn: () => void }>();
  private deferred: Array<() => void> = [];
  private next = 1;
  setTimeout(fn: () => void, ms: number) {
    const id = this.next++;
    this.timers.set(id, { at: this.now + ms, fn });
    return id;
  }
  clearTimeout(h: unknown) {
    this.timers.delete(h as number);
  }
  defer(fn: () => void) {
    this.deferred.push(fn);
  }
  advance(ms: number) {
    this.runDeferred();
    this.now += ms;
    for (const [id, t] of [...this.timers].sort((a, b) => a[1].at - b[1].at)) {
      if (t.at <= this.now) {
        this.timers.delete(id);
        t.fn();
      }
    }
  }
  runDeferred() {
    const list = this.deferred;
    this.deferred = [];
    list.forEach((fn) => fn());
  }
}

function setup() {
  const scheduler = new FakeScheduler();
  let state: CanvasSnapshot = { nodes: [], connections: [], chatSessions: [], activeChatId: null, backgroundMode: 'lines', showImageInfo: false };
  const history = new EditHistory(
    (s) => {
      state = s;
      history.observe(s);
    },
    undefined,
    scheduler,
  );
  history.reset(state);
  const edit = (patch: Partial<CanvasSnapshot>, dragging = false, stepKey?: string) => {
    state = { ...state, ...patch };
    history.observe(state, dragging, stepKey);
  };
  const label = () => state.nodes.map((n) => n.id).join(',');
  const nodesOf = (...ids: string[]) => ({ nodes: ids.map((id) => ({ id }) as CanvasSnapshot['nodes'][number]) });
  return { scheduler, history, edit, label, nodesOf, get state() {
    return state;
  } };
}

describe('EditHistory', () => {
  it('records three quick edits as one step', () => {
    const h = setup();
    h.edit(h.nodesOf('a'));
    h.scheduler.advance(100);
    h.edit(h.nodesOf('a', 'b'));
    h.scheduler.advance(100);
    h.edit(h.nodesOf('a', 'b', 'c'));
    h.scheduler.advance(180);
    expect(h.history.past).toHaveLength(1);
    h.history.undo();
    expect(h.label()).toBe('');
  });

  it('undoes an edit made right before the undo, and redo brings it back', () => {
    const h = setup();
    h.edit(h.nodesOf('a'));
    h.scheduler.advance(200);
    h.edit(h.nodesOf('a', 'b'));
    h.history.undo();
    expect(h.label()).toBe('a');
    h.scheduler.advance(1000);
    // The restore itself is not recorded as a step.
    expect([h.history.past.length, h.history.future.length]).toEqual([1, 1]);
    h.history.redo();
    expect(h.label()).toBe('a,b');
    h.scheduler.advance(1000);
    expect([h.history.past.length, h.history.future.length]).toEqual([2, 0]);
  });

  it('keeps only the last 50 of 60 steps and a new edit empties the redo list', () => {
    const h = setup();
    for (let i = 0; i < 60; i += 1) {
      h.edit(h.nodesOf(`n${i}`));
      h.scheduler.advance(200);
    }
    expect(h.history.past).toHaveLength(50);
    for (let i = 0; i < 55; i += 1) {
      h.history.undo();
      h.scheduler.runDeferred();
    }
    expect(h.label()).toBe('n9');
    expect(h.history.canUndo).toBe(false);
    h.edit(h.nodesOf('x'));
    h.scheduler.advance(200);
    expect(h.history.canRedo).toBe(false);
  });

  it('makes a drag one step together with an edit just before it', () => {
    const h = setup();
    h.edit({ backgroundMode: 'dots' });
    h.scheduler.advance(50);
    h.edit(h.nodesOf('moving'), true);
    h.scheduler.advance(500);
    expect(h.history.past).toHaveLength(0);
    h.edit(h.nodesOf('dropped'));
    h.scheduler.advance(180);
    expect(h.history.past).toHaveLength(1);
    h.history.undo();
    expect([h.label(), h.state.backgroundMode]).toEqual(['', 'lines']);
  });

  it('ignores a change whose parts are the same objects', () => {
    const h = setup();
    h.edit({});
    h.scheduler.advance(500);
    expect(h.history.canUndo).toBe(false);
  });

  it('never commits after it is disposed', () => {
    const h = setup();
    h.edit(h.nodesOf('a'));
    h.history.dispose();
    h.scheduler.advance(500);
    expect(h.history.past).toHaveLength(0);
  });

  // Each edit settles (200 ms) before the next; the key names the setting an edit changed.
  it.each<[string, Array<string | undefined>, number]>([
    ['typing into one setting, key by key', ['n:width', 'n:width', 'n:width', 'n:width'], 1],
    ['two settings one after the other', ['n:width', 'n:width', 'n:height', 'n:height'], 2],
    ['the same setting of two nodes', ['a:count', 'b:count'], 2],
    ['another change between two edits of one setting', ['n:width', undefined, 'n:width'], 3],
    ['changes that name no setting', [undefined, undefined, undefined], 3],
  ])('%s makes %i step(s)', (_name, keys, steps) => {
    const h = setup();
    const ids: string[] = [];
    for (const [i, key] of keys.entries()) {
      ids.push(`n${i}`);
      h.edit(h.nodesOf(...ids), false, key);
      h.scheduler.advance(200);
    }
    expect(h.history.past).toHaveLength(steps);
    h.history.undo();
    h.scheduler.runDeferred();
    expect(h.history.past).toHaveLength(steps - 1);
  });

  it('takes back a whole edit of a setting with one undo, and a redo brings it back whole', () => {
    const h = setup();
    h.edit(h.nodesOf('base'));
    h.scheduler.advance(200);
    h.edit(h.nodesOf('base', 'w1'), false, 'n:width');
    h.scheduler.advance(200);
    h.edit(h.nodesOf('base', 'w1', 'w2'), false, 'n:width');
    h.scheduler.advance(200);
    h.history.undo();
    h.scheduler.runDeferred();
    expect(h.label()).toBe('base');
    h.history.redo();
    h.scheduler.runDeferred();
    expect(h.label()).toBe('base,w1,w2');
  });
});
