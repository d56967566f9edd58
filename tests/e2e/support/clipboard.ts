// The test display's X clipboard, through xclip, as another program on the desktop uses it.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';

/** Offers `input` on the clipboard (under the target `args` name, if any); xclip serves it until another owner takes over. */
export function serveClipboard(args: string[], input?: string): ChildProcess {
  const p = spawn('xclip', ['-selection', 'clipboard', ...args], { stdio: ['pipe', 'ignore', 'ignore'] });
  if (input !== undefined) p.stdin?.end(input);
  return p;
}

/** The clipboard's text, read as another program reads it. */
export const clipboardText = () => spawnSync('xclip', ['-o', '-selection', 'clipboard'], { encoding: 'utf8' }).stdout;

/** The targets the clipboard's owner offers. */
export const clipboardTargets = () => spawnSync('xclip', ['-o', '-selection', 'clipboard', '-t', 'TARGETS'], { encoding: 'utf8' }).stdout.split('\n');
