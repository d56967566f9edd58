/** Whether the address fragment (one leading "#" dropped, read as query parameters) carries "agentUrl" or "agentToken". */
export function hasAgentBootstrapParams(fragment: string): boolean {
  const params = new URLSearchParams(fragment.startsWith('#') ? fragment.slice(1) : fragment);
  return params.has('agentUrl') || params.has('agentToken');
}
