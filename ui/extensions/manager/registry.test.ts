import { describe, expect, it } from 'vitest';

import { compareVersions, isNewerVersion, parsePluginRegistry } from './registry';
import { localPluginAddress, remotePluginAddress } from '../plugins/pluginAddress';

describe('compareVersions', () => {
  it.each([
    ['1.2.10', '1.2.9', 1],
    ['1.2', '1.2.0', 0],
    ['1.2.3.4', '1.2.3', 0],
    ['v1.0.0', '0.0.0', 0],
    ['1.2.3-beta', '1.2.3', 0],
    ['2.0.0', '10.0.0', -1],
    ['', '0.0.1', -1],
    ['1.x.5', '1.0.5', 0],
  ])('%s against %s', (a, b, sign) => {
    expect(Math.sign(compareVersions(a, b))).toBe(sign);
  });

  it('an offered version is newer only when it compares higher', () => {
    expect(isNewerVersion('1.0.0', '1.1.0')).toBe(true);
    expect(isNewerVersion('1.1.0', '1.1')).toBe(false);
  });
});

describe('parsePluginRegistry', () => {
  const base = 'https://plugins.example.com/reg/official.json';
  it.each([
    ['a relative entry resolves against the file’s folder', { plugins: [{ id: 'a', entry: 'a/plugin.js' }] }, [{ id: 'a', name: 'a', version: '0.0.0', description: '', icon: '', url: 'https://plugins.example.com/reg/a/plugin.js' }]],
    ['url wins over entry', { plugins: [{ id: 'b', url: 'https://x.example/b.js', entry: 'b.js', name: 'B', version: '1.2.0', icon: '🧩', description: 'd' }] }, [{ id: 'b', name: 'B', version: '1.2.0', description: 'd', icon: '🧩', url: 'https://x.example/b.js' }]],
    ['entries without id or address, and non-objects, are left out', { plugins: [{ url: 'https://x/y.js' }, { id: 'c' }, null, 'd', [1]] }, []],
    ['plugins that is not a list', { plugins: { id: 'a' } }, []],
    ['not an object', 'nope', []],
  ])('%s', (_name, value, expected) => {
    expect(parsePluginRegistry(value, base)).toEqual(expected);
  });
});

describe('where plug-in code may come from', () => {
  it.each([
    ['https://example.com/p.js', true],
    ['http://127.0.0.1:8080/p.js', true],
    ['http://localhost/p.js', true],
    ['http://[::1]:9/p.js', true],
    ['http://example.com/p.js', false],
    ['http://127.0.0.1.example.com/p.js', false],
    ['https://user:pw@example.com/p.js', false],
    ['data:text/javascript,export default 1', false],
    ['javascript:alert(1)', false],
    ['blob:velmora://localhost/x', false],
    ['/plugins/p.js', false],
  ])('%s', (address, allowed) => {
    expect(remotePluginAddress(address) !== null).toBe(allowed);
  });

  it.each([
    ['/plugins/a.js', 'velmora://localhost/plugins/a.js'],
    ['velmora://localhost/plugins/b.js', 'velmora://localhost/plugins/b.js'],
    ['https://example.com/c.js', null],
    ['//example.com/d.js', null],
    ['velmora://other/e.js', null],
    [42, null],
  ])('local entry %s', (entry, expected) => {
    expect(localPluginAddress(entry, 'velmora://localhost/canvas/abc')).toBe(expected);
  });
});
