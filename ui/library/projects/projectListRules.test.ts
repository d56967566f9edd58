import { describe, expect, it } from 'vitest';

import { hasAgentBootstrapParams } from '../../extensions/agentBootstrap';
import { listModeOf, projectDestination, projectForMode } from './projectListRules';
import { createProjectListUiStore } from './projectListUiStore';

describe('the project list rules', () => {
  it.each([
    ['', false],
    ['#', false],
    ['#agentUrl=http%3A%2F%2F127.0.0.1%3A17371', true],
    ['#agentToken=', true],
    ['agentToken', true],
    ['##agentToken=x', false],
    ['#AgentUrl=x&agenttoken=y', false],
    ['#x=1&agentUrl', true],
  ])('hasAgentBootstrapParams(%j) = %s', (fragment, expected) => expect(hasAgentBootstrapParams(fragment)).toBe(expected));

  it.each([
    ['', { to: '/canvas/p1', replace: false }],
    ['#section', { to: '/canvas/p1', replace: false }],
    ['#agentToken=t&x=1', { to: '/canvas/p1#agentToken=t&x=1', replace: true }],
  ])('opening with fragment %j', (hash, destination) => expect(projectDestination('p1', hash)).toEqual(destination));

  it('modes: "recent" opens the first project or makes one, "new" always makes one, other values none', () => {
    let made = 0;
    const create = () => `new-${(made += 1)}`;
    expect(projectForMode('recent', ['a', 'b'], create)).toBe('a');
    expect(projectForMode('recent', [], create)).toBe('new-1');
    expect(projectForMode('new', ['a'], create)).toBe('new-2');
    expect([listModeOf('new'), listModeOf('recent'), listModeOf('RECENT'), listModeOf(null)]).toEqual(['new', 'recent', undefined, undefined]);
  });

  it('the list state: ticking adds once, unticking and removal take ids out, stopping an edit keeps the typed title', () => {
    const ui = createProjectListUiStore();
    const s = () => ui.getState();
    s().toggleSelectedProjectId('a', true);
    s().toggleSelectedProjectId('a', true);
    s().toggleSelectedProjectId('b', true);
    s().toggleSelectedProjectId('c', true);
    s().toggleSelectedProjectId('b', false);
    s().removeSelectedProjectIds(['c', 'x']);
    s().startEditingProject('a', 'Old');
    s().setEditingProjectTitle('New');
    s().stopEditingProject();
    s().setDeleteProjectIds(['a']);
    expect(s()).toMatchObject({ selectedProjectIds: ['a'], editingProjectId: null, editingProjectTitle: 'New', deleteProjectIds: ['a'] });
  });
});
