// Drives the host's updater: the silent check after start, checks on request, and the download
// and installation the user confirms.
import { create } from 'zustand';

import { isInDesktopShell } from '../../shell/bridge';
import { updaterCheck, type DownloadEvent, type Update } from './updaterApi';

export type UpdaterStatus = 'idle' | 'checking' | 'available' | 'upToDate' | 'downloading' | 'installing' | 'error';

export interface UpdaterState {
  status: UpdaterStatus;
  open: boolean;
  update?: Update;
  latestVersion: string;
  notes: string;
  downloadedBytes: number;
  totalBytes: number;
  error: string;
  setOpen(open: boolean): void;
  checkForUpdates(openDialog?: boolean): Promise<boolean>;
  downloadAndInstall(): Promise<void>;
}

/** The trimmed message of a failure, whichever form it came in. */
export function updaterErrorMessage(error: unknown): string {
  if (error && typeof error === 'object' && 'message' in error) {
    const message = (error as { message: unknown }).message;
    if (typeof message === 'string' && message.trim()) return message.trim();
  }
  if (typeof error === 'string' && error.trim()) return error.trim();
  return 'Unknown updater error';
}

export function formatUpdateSize(bytes: number): string {
  if (!bytes) return '';
  if (bytes < 1_048_576) return `${Math.round(bytes / 1024)} KB`;
  return `${(bytes / 1_048_576).toFixed(1)} MB`;
}

const CHECK_TIMEOUT_MS = 20_000;
const INSTALL_TIMEOUT_MS = 600_000;

let activeUpdateCheck: Promise<boolean> | null = null;

const busy = (status: UpdaterStatus) => status === 'downloading' || status === 'installing';

function closeQuietly(update: Update | undefined) {
  if (update) void update.close().catch(() => {});
}

const initialState = {
  status: 'idle' as UpdaterStatus,
  open: false,
  update: undefined,
  latestVersion: '',
  notes: '',
  downloadedBytes: 0,
  totalBytes: 0,
  error: '',
};

export const useUpdaterStore = create<UpdaterState>()((set, get) => ({
  ...initialState,

  setOpen(open) {
    set({ open });
  },

  checkForUpdates(openDialog = false) {
    if (!isInDesktopShell()) return Promise.resolve(false);
    if (openDialog) set({ open: true });
    if (activeUpdateCheck) return activeUpdateCheck;
    if (busy(get().status)) return Promise.resolve(false);
    set({ status: 'checking', error: '' });
    const check = (async () => {
      try {
        const update = await updaterCheck({ timeout: CHECK_TIMEOUT_MS });
        closeQuietly(get().update);
        if (update) {
          const notes = typeof update.body === 'string' ? update.body.trim() : '';
          set({ status: 'available', open: true, update, latestVersion: update.version, notes, downloadedBytes: 0, totalBytes: 0 });
          return true;
        }
        set({ status: 'upToDate', update: undefined, latestVersion: '', notes: '', downloadedBytes: 0, totalBytes: 0 });
        return false;
      } catch (error) {
        set({ status: 'error', error: updaterErrorMessage(error), open: openDialog || get().open });
        return false;
      } finally {
        activeUpdateCheck = null;
      }
    })();
    activeUpdateCheck = check;
    return check;
  },

  async downloadAndInstall() {
    const { update, status } = get();
    if (!update || busy(status)) return;
    set({ status: 'downloading', error: '', downloadedBytes: 0, totalBytes: 0, open: true });
    let total = 0;
    let received = 0;
    const onEvent = (event: DownloadEvent) => {
      if (event.event === 'Started') {
        total = event.data?.contentLength ?? 0;
        received = 0;
        set({ totalBytes: total, downloadedBytes: 0 });
      } else if (event.event === 'Progress') {
        received += event.data?.chunkLength ?? 0;
        set({ downloadedBytes: received });
      } else {
        set({ status: 'installing', downloadedBytes: total || received });
      }
    };
    try {
      await update.downloadAndInstall(onEvent, { timeout: INSTALL_TIMEOUT_MS, restartAfterInstall: true });
      set({ status: 'installing' });
    } catch (error) {
      // Also after "Finished": the signature check or the installer's start may still refuse.
      set({ status: 'error', error: updaterErrorMessage(error), open: true });
    }
  },
}));

/** For tests: forget a check left running by an earlier case. */
export function resetUpdaterForTests() {
  activeUpdateCheck = null;
  useUpdaterStore.setState(initialState);
}
