import { describe, expect, it } from 'vitest';

import { repairStoredProjects, reviewProject } from './projectRecords';

const node = (id: string, extra: Record<string, unknown> = {}) => ({ id, type: 'image', title: id, position: { x: 1, y: 2 }, width: 340, height: 240, metadata: { content: '' }, ...extra });
const project = (extra: Record<string, unknown> = {}) => ({
  id: 'p1',
  title: 'Trip',
  createdAt: '2026-01-02T03:04:05.000Z',
  updatedAt: '2026-01-03T03:04:05.000Z',
  nodes: [node('a'), node('b')],
  connections: [{ id: 'c1', fromNodeId: 'a', toNodeId: 'b' }],
  chatSessions: [{ messages: [{ references: [{ dataUrl: '', storageKey: 'image:x' }] }] }],
  activeChatId: null,
  backgroundMode: 'dots',
  showImageInfo: true,
  viewport: { x: 0, y: 0, k: 1 },
  ...extra,
});

describe('reviewProject', () => {
  it('returns a sound project itself, with no faults, also without its optional fields', () => {
    const sound = project();
    expect(reviewProject(sound)).toEqual({ value: sound, faults: [] });
    expect(reviewProject(sound).value).toBe(sound);
    const bare = { title: 'Bare', nodes: [], connections: [] };
    expect(reviewProject(bare).value).toBe(bare);
  });

  // [what is wrong, the project's fields, the faults, what the repaired project holds]
  const rows: Array<[string, Record<string, unknown>, string[], Record<string, unknown>]> = [
    ['a title that is a record', { title: { text: 'x' } }, ['title'], { title: undefined }],
    ['a title that is a number', { title: 7 }, ['title'], { title: undefined }],
    ['a creation time that is not a time', { createdAt: 'yesterday' }, ['createdAt'], { createdAt: undefined }],
    ['an update time that is a number', { updatedAt: 1700000000000 }, ['updatedAt'], { updatedAt: undefined }],
    ['nodes missing', { nodes: undefined }, ['nodes'], { nodes: [] }],
    ['nodes a record', { nodes: { a: node('a') } }, ['nodes'], { nodes: [] }],
    ['nodes [null, 7, "x"] beside a sound one', { nodes: [null, 7, 'x', node('a')] }, ['nodes[0]', 'nodes[1]', 'nodes[2]'], { nodes: [node('a')] }],
    ['a node without a type', { nodes: [node('a', { type: '' })] }, ['nodes[0]'], { nodes: [] }],
    ['a node whose id is a number', { nodes: [node('a', { id: 3 })] }, ['nodes[0]'], { nodes: [] }],
    ['a node whose title is a record', { nodes: [node('a', { title: {} })] }, ['nodes[0].title'], { nodes: [node('a', { title: '' })] }],
    ['a node at an infinite place', { nodes: [node('a', { position: { x: 1e309, y: 0 } })] }, ['nodes[0].position'], { nodes: [node('a', { position: { x: 0, y: 0 } })] }],
    ['a node whose size is text and zero', { nodes: [node('a', { width: '340', height: 0 })] }, ['nodes[0].width', 'nodes[0].height'], { nodes: [node('a')] }],
    ['a node whose metadata is null', { nodes: [node('a', { metadata: null })] }, ['nodes[0].metadata'], { nodes: [node('a', { metadata: {} })] }],
    [
      'a node whose batch holds null',
      { nodes: [node('a', { metadata: { images: [null, { id: 'i' }] } })] },
      ['nodes[0].metadata.images[0]'],
      { nodes: [node('a', { metadata: { images: [{ id: 'i' }] } })] },
    ],
    ['connections a text', { connections: 'a->b' }, ['connections'], { connections: [] }],
    ['a connection without its ends', { connections: [{ id: 'c' }, { id: 'd', fromNodeId: 'a', toNodeId: 'b' }] }, ['connections[0]'], { connections: [{ id: 'd', fromNodeId: 'a', toNodeId: 'b' }] }],
    ['chat sessions a record', { chatSessions: {} }, ['chatSessions'], { chatSessions: undefined }],
    ['a chat session null', { chatSessions: [null] }, ['chatSessions[0]'], { chatSessions: [] }],
    ['chat messages a text', { chatSessions: [{ messages: 'hi' }] }, ['chatSessions[0].messages'], { chatSessions: [{ messages: [] }] }],
    ['a chat reference null', { chatSessions: [{ messages: [{ references: [null] }] }] }, ['chatSessions[0].messages[0].references[0]'], { chatSessions: [{ messages: [{ references: [] }] }] }],
    ['an active chat id that is a number', { activeChatId: 4 }, ['activeChatId'], { activeChatId: undefined }],
    ['an unknown background mode', { backgroundMode: 'neon' }, ['backgroundMode'], { backgroundMode: undefined }],
    ['a size badge flag that is text', { showImageInfo: 'yes' }, ['showImageInfo'], { showImageInfo: undefined }],
    ['a viewport of scale 0', { viewport: { x: 0, y: 0, k: 0 } }, ['viewport'], { viewport: undefined }],
    ['a viewport without x', { viewport: { y: 0, k: 1 } }, ['viewport'], { viewport: undefined }],
  ];

  it.each(rows)('%s', (_label, fields, faults, repaired) => {
    const review = reviewProject(project(fields));
    expect(review.faults).toEqual(faults);
    const expected: Record<string, unknown> = { ...project(), ...repaired };
    for (const [key, value] of Object.entries(repaired)) if (value === undefined) delete expected[key];
    expect(review.value).toEqual(expected);
  });

  it.each([[null], ['project'], [[project()]], [7]])('gives nothing for a project that is not a record: %j', (value) => {
    expect(reviewProject(value)).toEqual({ value: null, faults: ['project'] });
  });

  it('keeps the fields it does not know', () => {
    expect(reviewProject(project({ extra: { kept: true }, title: {} })).value).toMatchObject({ extra: { kept: true } });
  });
});

describe('repairStoredProjects', () => {
  const now = '2026-05-06T07:08:09.000Z';

  it('returns the very list given when nothing needs repair', () => {
    const list = [project(), project({ id: 'p2' })];
    const repair = repairStoredProjects(list, 'Untitled', now);
    expect(repair.projects).toBe(list);
    expect(repair.faults).toEqual([]);
  });

  it('drops what is not a record and repairs the rest, keeping the sound projects as they are', () => {
    const sound = project({ id: 'sound' });
    const list = [null, sound, project({ id: 'p1', title: { a: 1 }, nodes: [null, node('a')] }), 'x', project({ id: 'sound', updatedAt: 'never', createdAt: 'never' })];
    const repair = repairStoredProjects(list, 'Untitled', now);
    expect(repair.projects).toHaveLength(3);
    expect(repair.projects[0]).toBe(sound);
    expect(repair.projects[1]).toMatchObject({ id: 'p1', title: 'Untitled', nodes: [node('a')] });
    // A repeated id would make two cards one: it gets a new one.
    expect(repair.projects[2].id).toMatch(/^[A-Za-z0-9_-]{21}$/);
    expect(repair.projects[2]).toMatchObject({ title: 'Trip', createdAt: now, updatedAt: now });
    expect(repair.faults.map((f) => f.index)).toEqual([0, 2, 3, 4]);
    expect(repair.faults[1].faults).toEqual(['title', 'nodes[0]']);
  });

  it('fills a missing id, title and times, taking the creation time for a missing update time', () => {
    const [fixed] = repairStoredProjects([{ nodes: [], connections: [], createdAt: '2026-01-01T00:00:00.000Z' }], 'Untitled', now).projects;
    expect(fixed).toMatchObject({ title: 'Untitled', createdAt: '2026-01-01T00:00:00.000Z', updatedAt: '2026-01-01T00:00:00.000Z' });
    expect(typeof fixed.id).toBe('string');
  });
});
