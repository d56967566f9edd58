// The platform's protected credential store, through the host. Without a working store the
// host keeps secrets in memory for this run only; listeners hear of that once.
import { invoke } from './bridge';

export const SESSION_SECRET = 'velmora_canvas_session';
export const WEBDAV_PASSWORD_SECRET = 'velmora_canvas_webdav_password';
export const AGENT_TOKEN_SECRET = 'velmora_canvas_agent_token';
export type SecretName = typeof SESSION_SECRET | typeof WEBDAV_PASSWORD_SECRET | typeof AGENT_TOKEN_SECRET;

type Listener = () => void;
const listeners = new Set<Listener>();
let unavailableReported = false;

/** Called once per page life when secrets cannot be kept beyond this run. */
export function onCredentialStoreUnavailable(listener: Listener): () => void {
  listeners.add(listener);
  if (unavailableReported) listener();
  return () => listeners.delete(listener);
}

function note(reply: { persistent?: boolean }) {
  if (reply.persistent === false && !unavailableReported) {
    unavailableReported = true;
    for (const l of listeners) l();
  }
}

export async function readSecret(name: SecretName): Promise<string | null> {
  const reply = await invoke<{ value: string | null; persistent: boolean }>('plugin:secret|get', { name });
  note(reply);
  return reply.value;
}

export async function writeSecret(name: SecretName, value: string): Promise<void> {
  note(await invoke<{ persistent: boolean }>('plugin:secret|set', { name, value }));
}

export async function deleteSecret(name: SecretName): Promise<void> {
  note(await invoke<{ persistent: boolean }>('plugin:secret|delete', { name }));
}

/** For tests: forget that the notice was given. */
export function resetCredentialNoticeForTests() {
  unavailableReported = false;
}
