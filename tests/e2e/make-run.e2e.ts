// `make run` as a newcomer on a bare shell meets it: no display, no session bus. It names the
// virtual display, Ctrl+C ends it without a make error, and it leaves nothing running behind.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

import { repoRoot } from './app';

async function until<T>(what: string, probe: () => T | undefined | false, ms = 60_000): Promise<T> {
  const end = Date.now() + ms;
  for (;;) {
    const got = probe();
    if (got) return got;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

/** pid → [process group, parent] of every process. */
function processes(): Map<number, [number, number]> {
  const out = new Map<number, [number, number]>();
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
        const stat = readFileSync(`/proc/${d}/stat`, 'utf8');
        const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        out.set(Number(d), [Number(f[2]), Number(f[1])]);
      } catch {
        // gone meanwhile
      }
    }
    return out;
  }

  function commOf(pid: number): string {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
}

/** Process groups of everything below `root`. */
  function groupsBelow(root: number): Set<number> {
    const all = processes();
    const below = new Set([root]);
    for (let grew = true; grew; ) {
      grew = false;
      for (const [pid, [, parent]] of all)
        if (below.has(parent) && !below.has(pid)) {
          below.add(pid);
          grew = true;
        }
    }
    return new Set([...below].map((p) => all.get(p)?.[0]).filter((g): g is number => !!g));
  }

  describe('make run on a shell without a display or a session bus', () => {
    it('names the virtual display, closes on Ctrl+C without a make error and leaves nothing behind', async () => {
      const env: Record<string, string> = { ...(process.env as Record<string, string>), XDG_RUNTIME_DIR: mkdtempSync(join(tmpdir(), 'velmora-run-')) };
      delete env.DISPLAY;
      delete env.WAYLAND_DISPLAY;
      delete env.DBUS_SESSION_BUS_ADDRESS;
      // Like a terminal's foreground job: a process group of its own that Ctrl+C signals as a whole.
      const run = spawn('make', ['-s', 'run'], { cwd: repoRoot, env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
      let out = '';
      run.stdout!.on('data', (d) => (out += String(d)));
      run.stderr!.on('data', (d) => (out += String(d)));
      const exited = new Promise<string>((r) => run.once('exit', (code, signal) => r(signal ?? String(code))));

    try {
      const display = await until('the virtual display line', () => /virtual display (:\d+)/.exec(out)?.[1]);
      expect(out).toContain(`DISPLAY=${display} import -window root`);
      await until('the session bus line', () => out.includes('No session bus found'));
      await until('the window on the virtual display', () => {
        const r = spawnSync('xwininfo', ['-root', '-tree', '-display', display], { encoding: 'utf8' });
        return r.stdout.includes('Velmora');
      });
      // The page reads the saved sign-in at start: the keyring daemon starts on the run's bus.
      await until('the keyring daemon on the run\'s bus', () => {
        const groups = groupsBelow(run.pid!);
        return [...processes()].some(([pid, [group]]) => groups.has(group) && commOf(pid).startsWith('gnome-keyring'));
      }, 150_000);
      const groups = groupsBelow(run.pid!);
      expect(groups.size).toBeGreaterThan(2); // the app, the display and the bus run in groups of their own

      process.kill(-run.pid!, 'SIGINT');
      // make ends the way a Ctrl+C'd program does, after its recipe ended cleanly: no error line.
      expect(['0', 'SIGINT']).toContain(await exited);
      expect(out).not.toMatch(/make: \*\*\*/);
      await until('everything the run started to end', () => {
        const left = [...processes()].filter(([, [group]]) => groups.has(group));
        return left.length === 0 || undefined;
      }, 10_000);
    } finally {
      try {
        if (run.exitCode === null && run.signalCode === null) process.kill(-run.pid!, 'SIGTERM');
      } catch {
        // already gone
      }
    }
  }, 300_000); // a loaded machine takes a while to start the page on a cold virtual display
});
