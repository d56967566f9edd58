// The platform's protected credential store, through the host. Without a working store the
// host keeps secrets in memory for this run only; listeners hear of that once. A keyring that
// takes long (asking for a password) is shown, with a way to go on without it.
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

/** A keyring call still unanswered after this long is shown to the user. */
export const KEYRING_WAIT_NOTICE_MS = 3000;

type WaitListener = (waiting: boolean) => void;
const waitListeners = new Set<WaitListener>();
/** Calls shown as waiting, each with the way to stop waiting for it. */
const waiting = new Set<() => void>();
/** Names the user chose to keep for this run only: later writes skip the keyring too. */
const memoryOnlyNames = new Set<string>();

function publishWaiting() {
  const now = waiting.size > 0;
  for (const l of waitListeners) l(now);
}

/**
 * Hears whether a keyring call has waited longer than a few seconds (the system keyring may be
 * asking for a password in a window of its own), and when that is over.
 */
export function onKeyringWait(listener: WaitListener): () => void {
  waitListeners.add(listener);
  if (waiting.size) listener(true);
  return () => waitListeners.delete(listener);
}

/** Stops waiting for the keyring: the host keeps what was asked for in memory for this run. */
export function continueWithoutKeyring() {
  const proceed = [...waiting];
  waiting.clear();
  publishWaiting();
  for (const p of proceed) p();
}

function viaKeyring<T>(cmd: string, args: { name: SecretName; value?: string }): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    let done = false;
    const settle =
      <V,>(f: (v: V) => void) =>
      (v: V) => {
        if (done) return;
        done = true;
        clearTimeout(timer);
        if (waiting.delete(proceed)) publishWaiting();
        f(v);
      };
    const proceed = () => {
      if (cmd === 'plugin:secret|set') memoryOnlyNames.add(args.name);
      invoke<T>(cmd, { ...args, memoryOnly: true }).then(settle(resolve), settle(reject));
    };
    const timer = setTimeout(() => {
      if (done) return;
      waiting.add(proceed);
      publishWaiting();
    }, KEYRING_WAIT_NOTICE_MS);
    const memoryOnly = cmd === 'plugin:secret|set' && memoryOnlyNames.has(args.name);
    invoke<T>(cmd, memoryOnly ? { ...args, memoryOnly } : args).then(settle(resolve), settle(reject));
  });
}

export async function readSecret(name: SecretName): Promise<string | null> {
  const reply = await viaKeyring<{ value: string | null; persistent: boolean }>('plugin:secret|get', { name });
  note(reply);
  return reply.value;
}

export async function writeSecret(name: SecretName, value: string): Promise<void> {
  note(await viaKeyring<{ persistent: boolean }>('plugin:secret|set', { name, value }));
}

export async function deleteSecret(name: SecretName): Promise<void> {
  note(await viaKeyring<{ persistent: boolean }>('plugin:secret|delete', { name }));
}

/** For tests: forget that the notice was given. */
export function resetCredentialNoticeForTests() {
  unavailableReported = false;
  memoryOnlyNames.clear();
  waiting.clear();
}
