// Scripted routes. The newest matching route answers, and test routes beat the routes that
// service modules install, so a test can override one emulated endpoint.

import type { Answer, RecordedRequest, RequestFilter, RouteDef } from './types';

export type RouteLayer = 'test' | 'base';

interface Entry {
  id: number;
  layer: RouteLayer;
  def: RouteDef;
  calls: number;
}

export function matchesFilter(f: RequestFilter, r: Pick<RecordedRequest, 'method' | 'path' | 'origin'>, origins: readonly string[]): boolean {
  if (f.method !== undefined && f.method.toUpperCase() !== r.method) return false;
  if (f.path !== undefined) {
    const target = f.path.includes('?') ? r.path : r.path.split('?', 1)[0];
    if (target !== f.path) return false;
  }
  if (f.prefix !== undefined && !r.path.startsWith(f.prefix)) return false;
  if (f.origin !== undefined) {
    const want = typeof f.origin === 'number' ? origins[f.origin] : f.origin.replace(/\/$/, '');
    if (want !== r.origin) return false;
  }
  return true;
}

export function validateRoute(def: RouteDef): void {
  if (def.path === undefined && def.prefix === undefined) throw new Error('route needs a path or a prefix');
  const sources = [def.answer, def.answers, def.handler].filter((v) => v !== undefined).length;
  if (sources !== 1) throw new Error('route needs exactly one of answer, answers or handler');
  if (def.answers !== undefined && def.answers.length === 0) throw new Error('answers must not be empty');
}

export class RouteTable {
  private entries: Entry[] = [];
  private nextId = 1;

  add(def: RouteDef, layer: RouteLayer): number {
    validateRoute(def);
    const id = this.nextId++;
    this.entries.push({ id, layer, def, calls: 0 });
    return id;
  }

  remove(id: number): boolean {
    const before = this.entries.length;
    this.entries = this.entries.filter((e) => e.id !== id);
    return this.entries.length !== before;
  }

  /** Drops the test routes and starts every remaining sequence from its first answer. */
  reset(): void {
    this.entries = this.entries.filter((e) => e.layer === 'base');
    for (const e of this.entries) e.calls = 0;
  }

  /** Finds the route for a request and counts the call; undefined when none matches. */
  take(r: RecordedRequest, origins: readonly string[]): { def: RouteDef; call: number; answer?: Answer } | undefined {
    for (const layer of ['test', 'base'] as const) {
      for (let i = this.entries.length - 1; i >= 0; i--) {
        const e = this.entries[i]!;
        if (e.layer !== layer || !matchesFilter(e.def, r, origins)) continue;
        if (e.def.times !== undefined && e.calls >= e.def.times) continue;
        const call = e.calls++;
        const { answers } = e.def;
        const answer = answers ? answers[Math.min(call, answers.length - 1)] : e.def.answer;
        return { def: e.def, call, answer };
      }
    }
    return undefined;
  }
}
