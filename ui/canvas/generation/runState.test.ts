// Run state that must not be left behind: the source of a text run from a media or plug-in node,
// and the running-node marker of a run that ends cancelled.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { i18n } from '../../app/i18n';
import { harness, node, settle } from './runTestKit';

describe('the source of a text run from a media or plug-in node', () => {
  const language = i18n.language;
  beforeEach(async () => {
    await i18n.changeLanguage('en-US');
  });
  afterEach(async () => {
    await i18n.changeLanguage(language);
  });

  const sources = [
    ['video', { status: 'success', content: 'blob:v' }],
    ['audio', { status: 'error', errorDetails: 'older failure' }],
    ['sketchpad', { status: 'idle' }],
  ] as const;
  const endings = ['answered', 'failed', 'stopped'] as const;

  it.each(sources.flatMap(([type, before]) => endings.map((ending) => [type, ending, before] as const)))('%s node, run %s: back to its status before', async (type, ending, before) => {
    const h = harness([node('src', type, 0, 0, { ...before })]);
    const run = h.runs.generateFromNode('src', 'text', 'describe it');
    await settle();
    expect(h.get('src')?.metadata.status).toBe('loading');
    if (ending === 'answered') h.textCalls[0].answer.resolve('a description');
    else if (ending === 'failed') h.textCalls[0].answer.reject(new Error('quota exceeded'));
    else h.runs.stopNodeRuns('src');
    await run;
    const m = h.get('src')!.metadata;
    expect({ status: m.status, errorDetails: m.errorDetails }).toEqual({ status: before.status, errorDetails: 'errorDetails' in before ? before.errorDetails : undefined });
    expect(m.prompt).toBe('describe it');
    expect(h.state.running).toEqual([]);
  });

  it('stays loading while a newer run from it is still going', async () => {
    const h = harness([node('src', 'video', 0, 0, { status: 'success', content: 'blob:v' })]);
    const first = h.runs.generateFromNode('src', 'text', 'one');
    await settle();
    const second = h.runs.generateFromNode('src', 'text', 'two');
    await first;
    await settle();
    expect(h.get('src')?.metadata.status).toBe('loading');
    h.textCalls[1].answer.resolve('done');
    await second;
    expect(h.get('src')?.metadata.status).toBe('success');
  });
});

describe('the running-node marker', () => {
  it('clears when its run ends cancelled by a registration that took its node over', async () => {
    const h = harness([node('t', 'text', 0, 0)]);
    const run = h.runs.generateFromNode('t', 'text', 'write');
    await settle();
    expect(h.state.running).toEqual(['t']);
    // A bridge takes the node as its own target: the run ends silently and nothing runs at 't'.
    h.runs.registerGenerationRun('t', 'bridge', 'bridge');
    await run;
    expect(h.state.running).toEqual([]);
  });

  it('stays with a newer run of the same node when the older one ends cancelled', async () => {
    const h = harness([node('t', 'text', 0, 0)]);
    const older = h.runs.generateFromNode('t', 'text', 'one');
    await settle();
    const newer = h.runs.generateFromNode('t', 'text', 'two');
    await older;
    expect(h.state.running).toEqual(['t']);
    h.textCalls[1].answer.resolve('x');
    await newer;
    expect(h.state.running).toEqual([]);
  });

  it('is held per node: with two runs at once, the first to end leaves the other running and stoppable', async () => {
    const h = harness([node('t', 'text', 0, 0), node('u', 'text', 400, 0)]);
    const first = h.runs.generateFromNode('t', 'text', 'one');
    await settle();
    const second = h.runs.generateFromNode('u', 'text', 'two');
    await settle();
    h.textCalls[0].answer.resolve('x');
    await first;
    expect(h.state.running).toEqual(['u']);
    h.runs.stopNodeRuns('u');
    await second;
    expect(h.state.running).toEqual([]);
    expect(h.get('u')?.metadata.status).toBe('idle');
  });

  it.each([
    ['a removed node', new Set(['t']), []],
    ['other removed nodes', new Set(['u']), ['t']],
    ['a cleared canvas', undefined, []],
  ])('is forgotten for %s', async (_, removed, left) => {
    const h = harness([node('t', 'text', 0, 0), node('u', 'text', 400, 0)]);
    void h.runs.generateFromNode('t', 'text', 'write');
    await settle();
    h.runs.forgetRunningNode(removed);
    expect(h.state.running).toEqual(left);
  });
});
