// Placeholder until the host-carried fetch lands: same signature, plain fetch underneath.
export function shellFetch(input: string | URL | Request, init?: RequestInit): Promise<Response> {
  return fetch(input, init);
}
