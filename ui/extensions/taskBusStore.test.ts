import { describe, expect, it } from 'vitest';

import { createTaskBusStore, MAX_WORKBENCH_TASKS } from './taskBusStore';

/** A clock that moves one second per reading. */
function steppingClock(start = Date.UTC(2026, 0, 1)) {
  let ms = start;
  return () => new Date((ms += 1000));
}

describe('the workbench command bus', () => {
  it('keeps the 30 newest of 31 run commands, newest first', () => {
    const bus = createTaskBusStore(steppingClock());
    const ids = Array.from({ length: MAX_WORKBENCH_TASKS + 1 }, (_, i) => bus.getState().dispatchImage({ prompt: `p${i}`, run: true }));
    const { tasks } = bus.getState();
    expect(tasks).toHaveLength(30);
    expect(tasks.map((t) => t.id)).toEqual(ids.slice(1).reverse());
    expect(tasks.some((t) => t.id === 'image-1')).toBe(false);
    expect(tasks[0]).toMatchObject({ id: 'image-31', kind: 'image', status: 'queued', prompt: 'p30' });
  });

  it.each([
    ['without run', { prompt: 'a' }],
    ['with run false', { prompt: 'a', run: false }],
  ])('a command %s replaces the slot but makes no task and returns nothing', (_label, command) => {
    const bus = createTaskBusStore();
    bus.getState().dispatchVideo({ prompt: 'first', run: true });
    expect(bus.getState().dispatchVideo(command)).toBeUndefined();
    const { videoCommand, tasks } = bus.getState();
    expect(videoCommand).toEqual({ ...command, nonce: 2 });
    expect(videoCommand).not.toHaveProperty('taskId');
    expect(tasks.map((t) => t.id)).toEqual(['video-1']);
  });

  it('numbers both kinds from one counter', () => {
    const bus = createTaskBusStore();
    const { dispatchImage, dispatchVideo } = bus.getState();
    expect([
      dispatchImage({ prompt: 'a', run: true }),
      dispatchVideo({ prompt: 'b', run: true }),
      dispatchImage({ prompt: 'c' }),
      dispatchVideo({ prompt: 'd', run: true }),
    ]).toEqual(['image-1', 'video-2', undefined, 'video-4']);
    expect(bus.getState().imageCommand?.nonce).toBe(3);
    expect(bus.getState().videoCommand).toMatchObject({ prompt: 'd', run: true, nonce: 4, taskId: 'video-4' });
  });

  it('loses a command replaced before a studio took it; its task stays queued', () => {
    const bus = createTaskBusStore();
    const lost = bus.getState().dispatchImage({ prompt: 'lost', run: true });
    const taken = bus.getState().dispatchImage({ prompt: 'taken', run: true, style: 'ink' });
    expect(bus.getState().imageCommand).toEqual({ prompt: 'taken', run: true, style: 'ink', nonce: 2, taskId: taken });
    bus.getState().clearImageCommand();
    bus.getState().updateTask(taken!, { status: 'running' });
    expect(bus.getState().imageCommand).toBeNull();
    expect(bus.getState().tasks.map((t) => [t.id, t.status])).toEqual([
      [taken, 'running'],
      [lost, 'queued'],
    ]);
  });

  it("numbers a command itself, whatever the sender put under the bus's names", () => {
    const bus = createTaskBusStore();
    bus.getState().dispatchImage({ prompt: 'a', nonce: 99, taskId: 'forged' });
    expect(bus.getState().imageCommand).toEqual({ prompt: 'a', nonce: 1 });
  });

  it('patches one task and stamps it; an unknown id and the clear actions leave tasks alone', () => {
    const bus = createTaskBusStore(steppingClock());
    const a = bus.getState().dispatchImage({ prompt: 'a', run: true })!;
    const b = bus.getState().dispatchVideo({ prompt: 'b', run: true })!;
    const before = bus.getState().tasks;
    bus.getState().updateTask(a, { status: 'succeeded', successCount: 2, failCount: 1 });
    const [taskB, taskA] = bus.getState().tasks;
    expect(taskA).toMatchObject({ id: a, status: 'succeeded', successCount: 2, failCount: 1, createdAt: before[1].createdAt });
    expect(Date.parse(taskA.updatedAt)).toBeGreaterThan(Date.parse(taskA.createdAt));
    expect(taskB).toBe(before[0]);

    const after = bus.getState().tasks;
    bus.getState().updateTask('image-404', { status: 'failed' });
    bus.getState().clearVideoCommand();
    expect(bus.getState().tasks).toBe(after);
    expect(bus.getState().videoCommand).toBeNull();
    expect(bus.getState().imageCommand?.taskId).toBe(a);
    expect(b).toBe('video-2');
  });
});
