// `shellFetch`: the standard fetch shape, carried by the host. The module that talks to the host
// is loaded on the first call and serves every later one.
import type { ShellFetchInit } from './http';

export type { ShellFetchInit } from './http';

let hostModule: Promise<typeof import('./http')> | undefined;

export function shellFetch(input: string | URL | Request, init?: ShellFetchInit): Promise<Response> {
  hostModule ??= import('./http');
  return hostModule.then((m) => m.hostFetch(input, init));
}
