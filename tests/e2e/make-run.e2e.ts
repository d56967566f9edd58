// `make run` as a newcomer on a bare shell meets it: no display, no session bus. It names the
// virtual display, says that sign-in lasts the run (no keyring is started), prints little else,
// ends on Ctrl+C without a make error, and leaves nothing running behind.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, utimesSync } from 'node:fs';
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
      // The app is older than its sources, as after a pull: the run builds it again first, as a
      // newcomer's first run does.
      const app = join(repoRoot, 'build', 'velmora-canvas');
      utimesSync(app, new Date(2000, 0, 1), new Date(2000, 0, 1));
      // Like a terminal's foreground job: a process group of its own that Ctrl+C signals as a whole.
      const run = spawn('make', ['run'], { cwd: repoRoot, env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
      let out = '';
      run.stdout!.on('data', (d) => (out += String(d)));
      run.stderr!.on('data', (d) => (out += String(d)));
      const exited = new Promise<string>((r) => run.once('exit', (code, signal) => r(signal ?? String(code))));

    try {
      const display = await until('the virtual display line', () => /virtual display (:\d+)/.exec(out)?.[1]);
      expect(out).toContain(`DISPLAY=${display} import -window root`);
      await until('the no-desktop-session line', () => out.includes('No desktop session'));
      expect(out).toContain('start `make run` from a terminal inside your desktop session');
      await until('the window on the virtual display', () => {
        const r = spawnSync('xwininfo', ['-root', '-tree', '-display', display], { encoding: 'utf8' });
        return r.stdout.includes('Velmora');
      });
      // The page reads the saved sign-in at start: the host keeps it for the run and starts no
      // keyring (whose password prompt would come up at every start).
      await until('the host to keep secrets for the run', () => out.includes('no desktop session: sign-in and other secrets are kept for this run only'), 150_000);
      const started = [...processes()].filter(([, [group]]) => groupsBelow(run.pid!).has(group)).map(([pid]) => commOf(pid));
      expect(started.filter((c) => c.startsWith('gnome-keyring'))).toEqual([]);
      // What a user needs, and little else: no directory lines of the nested makes, no JSON, and
      // no sound-card complaints passed off as errors.
      expect(out).not.toMatch(/(Entering|Leaving) directory/);
      expect(out).not.toMatch(/^\{"standIn"/m);
      expect(out).not.toMatch(/^ALSA lib /m);
      expect(out).toContain('==> Building the app');
      expect(out).toMatch(/^==> Starting Velmora画布\. Press Ctrl\+C/m);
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
