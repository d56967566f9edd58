// The page's side of the host's updater commands.
import { Channel, invoke, Resource } from '../../shell/bridge';

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

export interface UpdateMetadata {
  rid: number;
  currentVersion: string;
  version: string;
  date?: string;
  body?: string;
  rawJson: Record<string, unknown>;
}

export interface CheckOptions {
  headers?: Record<string, string>;
  timeout?: number;
}

export interface InstallOptions {
  headers?: Record<string, string>;
  timeout?: number;
  restartAfterInstall?: boolean;
}

const headerPairs = (headers?: Record<string, string>) => (headers ? Object.entries(headers) : undefined);

/** An offered release, held by the host until it is installed or closed. */
export class Update extends Resource {
  readonly available = true;
  readonly currentVersion: string;
  readonly version: string;
  readonly date?: string;
  readonly body?: string;
  readonly rawJson: Record<string, unknown>;

  constructor(meta: UpdateMetadata) {
    super(meta.rid);
    this.currentVersion = meta.currentVersion;
    this.version = meta.version;
    this.date = meta.date;
    this.body = meta.body;
    this.rawJson = meta.rawJson;
  }

  downloadAndInstall(onEvent: (event: DownloadEvent) => void, options: InstallOptions = {}): Promise<void> {
    const channel = new Channel<DownloadEvent>(onEvent);
    return invoke<void>('plugin:updater|download_and_install', {
      onEvent: channel,
      rid: this.rid,
      ...options,
      headers: headerPairs(options.headers),
    });
  }
}

/** Asks the update server; nothing when there is no newer release. */
export async function updaterCheck(options: CheckOptions = {}): Promise<Update | undefined> {
  const meta = await invoke<UpdateMetadata | null>('plugin:updater|check', { ...options, headers: headerPairs(options.headers) });
  return meta ? new Update(meta) : undefined;
}
