// The AI configuration store. API keys live in memory only; the WebDAV password lives in the
// platform's credential store. Neither is ever written into the stored envelope.
import { create } from 'zustand';

import type { ConfigTab } from '../account/settings/configTabs';
import { t } from '../app/i18n';
import { deleteSecret, onCredentialStoreUnavailable, readSecret, WEBDAV_PASSWORD_SECRET, writeSecret } from '../shell/secrets';
import { bindPersistence, type PersistHandle } from '../canvas-model/persist/bindPersistence';
import { persistKey, persistVersion, type EnvelopeStorage } from '../canvas-model/persist/envelope';
import { createLocalEnvelopeStorage } from '../canvas-model/persist/localEnvelopeStorage';
import { defaultAiConfig, defaultBaseUrlFor, defaultChannel, defaultWebdavSettings, makerDomain, normalizeApiFormat, openAiPublicBaseUrl } from './defaults';
import {
  capabilityOfModelRef,
  classifyModelCapability,
  collectModelRefs,
  formatModelRef,
  isAiConfigReady,
  modelNameOf,
  normalizeChannel,
  normalizeModelRef,
} from './modelRouting';
import type { AiChannel, AiConfig, ModelCapability, ModelRef, WebdavSettings } from './types';

export const aiConfigStoreKey = persistKey('ai_config_store');

export interface AiConfigPersisted {
  config: AiConfig;
  webdav: WebdavSettings;
}

// The panel reads the tab through `toConfigTab`: an unknown key, from wherever, opens the channels.
export type { ConfigTab };

export interface AiConfigStoreState {
  config: AiConfig;
  webdav: WebdavSettings;
  /** True once the WebDAV password has been read back from the credential store (or found absent). */
  webdavPasswordLoaded: boolean;
  isConfigOpen: boolean;
  configTab: ConfigTab;
  shouldPromptContinue: boolean;
  updateConfig<K extends keyof AiConfig>(key: K, value: AiConfig[K]): void;
  updateWebdavConfig<K extends keyof WebdavSettings>(key: K, value: WebdavSettings[K]): void;
  isAiConfigReady(config: AiConfig, modelRef: ModelRef): boolean;
  openConfigDialog(promptContinue?: boolean, tab?: ConfigTab): void;
  setConfigDialogOpen(open: boolean): void;
  clearPromptContinue(): void;
  currentAiConfig(): AiConfig;
}

const untouchedDefaultModels = new Set(['gpt-image-2', 'grok-imagine-video', 'gpt-5.5', 'gpt-4o-mini-tts']);
const settingDefaults = [
  'audioVoice',
  'audioFormat',
  'audioSpeed',
  'reasoningEffort',
  'videoSeconds',
  'vquality',
  'videoGenerateAudio',
  'videoWatermark',
  'canvasImageCount',
] as const;
const textFields = [
  'baseUrl',
  'apiKey',
  'model',
  'imageModel',
  'videoModel',
  'textModel',
  'audioModel',
  'audioVoice',
  'audioFormat',
  'audioSpeed',
  'audioInstructions',
  'videoSeconds',
  'vquality',
  'videoGenerateAudio',
  'videoWatermark',
  'h3Variant',
  'systemPrompt',
  'reasoningEffort',
  'quality',
  'size',
  'background',
  'count',
  'canvasImageCount',
] as const;

const isRecord = (value: unknown): value is Record<string, unknown> => !!value && typeof value === 'object' && !Array.isArray(value);

function onMakerDomain(url: string): boolean {
  try {
    const host = new URL(url).hostname.toLowerCase();
    return host === makerDomain || host.endsWith(`.${makerDomain}`);
  } catch {
    return false;
  }
}

function isUntouchedDefault(channels: AiChannel[]): boolean {
  if (channels.length !== 1) return false;
  const [channel] = channels;
  if (channel.id !== 'default') return false;
  if (!channel.models.every((m) => untouchedDefaultModels.has(m.name))) return false;
  const base = channel.baseUrl.trim().replace(/\/+$/, '').toLowerCase();
  const publicOpenAi = [openAiPublicBaseUrl.toLowerCase(), openAiPublicBaseUrl.toLowerCase().replace(/\/v1$/, '')];
  return (publicOpenAi.includes(base) && channel.apiKeys.length === 0) || onMakerDomain(base);
}

/** A ref of the capability: the repaired ref when it still fits, else the first model of that capability. */
export function repairDefaultModelRef(ref: ModelRef, capability: ModelCapability, channels: AiChannel[]): ModelRef {
  const normalized = normalizeModelRef(ref, channels);
  if (normalized && capabilityOfModelRef({ channels }, normalized) === capability) return normalized;
  for (const channel of channels) {
    const model = channel.models.find((m) => m.capability === capability);
    if (model) return formatModelRef(channel.id, model.name);
  }
  return '';
}

/** The load's repair of a stored configuration (or of none); keys always come out empty. */
export function repairAiConfig(stored: unknown): AiConfig {
  const defaults = defaultAiConfig();
  const source = isRecord(stored) ? stored : {};
  const config: AiConfig = { ...defaults, ...(source as Partial<AiConfig>) };
  for (const field of textFields) {
    if (typeof config[field] !== 'string') config[field] = defaults[field];
  }
  config.apiFormat = normalizeApiFormat(config.apiFormat);
  config.apiKey = '';
  const storedChannels: unknown[] = isRecord(stored) ? (Array.isArray(stored.channels) ? stored.channels : []) : defaults.channels;

  let channels = storedChannels.filter(isRecord).map((record, index) => {
    const id = typeof record.id === 'string' && record.id.trim() ? record.id : index === 0 ? 'default' : `channel-${index + 1}`;
    const name =
      typeof record.name === 'string' && record.name.trim()
        ? record.name
        : index === 0
          ? t('config.channels.defaultName')
          : t('config.channels.indexedName', { index: index + 1 });
    return normalizeChannel({ ...record, id, name, apiKey: '', apiKeys: [] });
  });
  if (channels.length === 0) {
    const legacyModels = [config.model, config.imageModel, config.videoModel, config.textModel, config.audioModel]
      .map((ref) => modelNameOf(ref ?? '').trim())
      .filter(Boolean)
      .map((name) => ({ name, capability: classifyModelCapability(name) }));
    channels = [
      normalizeChannel({
        id: 'default',
        name: t('config.channels.defaultName'),
        baseUrl: config.baseUrl || defaultBaseUrlFor(config.apiFormat),
        apiFormat: config.apiFormat,
        models: legacyModels,
      }),
    ];
  }
  if (isUntouchedDefault(channels)) channels = [defaultChannel()];

  config.channels = channels;
  config.models = collectModelRefs(channels);
  config.imageModel = repairDefaultModelRef(config.imageModel || config.model, 'image', channels);
  config.videoModel = repairDefaultModelRef(config.videoModel || config.model, 'video', channels);
  config.textModel = repairDefaultModelRef(config.textModel || config.model, 'text', channels);
  config.audioModel = repairDefaultModelRef(config.audioModel || defaults.audioModel, 'audio', channels);
  config.model = config.imageModel;
  config.channelMode = 'local';
  const first = channels[0];
  config.baseUrl = first.baseUrl;
  config.apiFormat = first.apiFormat;
  config.apiKey = first.apiKey;
  for (const field of settingDefaults) {
    if (!config[field]) config[field] = defaults[field];
  }
  return config;
}

export function repairWebdav(stored: unknown): WebdavSettings {
  const webdav = defaultWebdavSettings();
  if (!isRecord(stored)) return webdav;
  for (const field of Object.keys(webdav) as (keyof WebdavSettings)[]) {
    if (typeof stored[field] === 'string') webdav[field] = stored[field] as string;
  }
  return webdav;
}

/** The stored form: no API key anywhere and no WebDAV password. */
export function persistedForm(config: AiConfig, webdav: WebdavSettings): AiConfigPersisted {
  return {
    config: { ...config, apiKey: '', channels: config.channels.map((c) => ({ ...c, apiKey: '', apiKeys: [] })) },
    webdav: { ...webdav, password: '' },
  };
}

/** Where the WebDAV password is kept. `write` tells whether it will outlive this run. */
export interface PasswordVault {
  read(): Promise<string | null>;
  write(value: string): Promise<boolean>;
  remove(): Promise<void>;
}

/** False once the credential store has said it keeps secrets for this run only. */
export function credentialStoreIsPersistent(): boolean {
  let unavailable = false;
  // The listener is called at once when the store already reported it keeps secrets in memory only.
  const off = onCredentialStoreUnavailable(() => {
    unavailable = true;
  });
  off();
  return !unavailable;
}

export const credentialVault: PasswordVault = {
  read: () => readSecret(WEBDAV_PASSWORD_SECRET),
  async write(value) {
    await writeSecret(WEBDAV_PASSWORD_SECRET, value);
    return credentialStoreIsPersistent();
  },
  remove: () => deleteSecret(WEBDAV_PASSWORD_SECRET),
};

export function createAiConfigStore(storage: EnvelopeStorage<AiConfigPersisted>, vault: PasswordVault) {
  /** A password found in the stored envelope stays there until the vault has surely kept it. */
  let legacyPassword: string | null = null;
  let vaultWrites: Promise<unknown> = Promise.resolve();
  /** Vault writes run one after another, in the order they were asked for. */
  const queueVault = <T>(op: () => Promise<T>): Promise<T> => {
    const next = vaultWrites.catch(() => undefined).then(op);
    vaultWrites = next;
    return next;
  };
  let passwordEditedMeanwhile = false;

  const useStore = create<AiConfigStoreState>()((set, get) => ({
    config: repairAiConfig(undefined),
    webdav: defaultWebdavSettings(),
    webdavPasswordLoaded: false,
    isConfigOpen: false,
    configTab: 'channels',
    shouldPromptContinue: false,
    updateConfig(key, value) {
      set((s) => ({ config: { ...s.config, [key]: value } }));
    },
    updateWebdavConfig(key, value) {
      if (key === 'password') {
        passwordEditedMeanwhile = true;
        legacyPassword = null;
        const password = String(value ?? '');
        queueVault(async () => {
          if (password) await vault.write(password);
          else await vault.remove();
        }).catch((error) => console.error('the WebDAV password could not be kept', error));
      }
      set((s) => ({ webdav: { ...s.webdav, [key]: value } }));
    },
    isAiConfigReady: (config, modelRef) => isAiConfigReady(config, modelRef),
    openConfigDialog(promptContinue = false, tab = 'channels') {
      set({ isConfigOpen: true, shouldPromptContinue: promptContinue, configTab: tab });
    },
    setConfigDialogOpen(open) {
      set({ isConfigOpen: open });
    },
    clearPromptContinue() {
      set({ shouldPromptContinue: false });
    },
    currentAiConfig: () => ({ ...get().config, channelMode: 'local' }),
  }));

  const partialize = (s: AiConfigStoreState): AiConfigPersisted => {
    const form = persistedForm(s.config, s.webdav);
    if (legacyPassword !== null) form.webdav.password = legacyPassword;
    return form;
  };

  const persistence: PersistHandle = bindPersistence(useStore, {
    key: aiConfigStoreKey,
    storage,
    partialize,
    keepStoredValueOnFailure: false,
    afterMerge: () => {
      const loaded = useStore.getState() as unknown as { config: unknown; webdav: unknown };
      const webdav = repairWebdav(loaded.webdav);
      if (webdav.password) legacyPassword = webdav.password;
      useStore.setState({ config: repairAiConfig(loaded.config), webdav });
    },
  });

  const rewriteEnvelope = () =>
    Promise.resolve(storage.setItem(aiConfigStoreKey, { state: partialize(useStore.getState()), version: persistVersion }));

  const mergePassword = (password: string) => {
    if (passwordEditedMeanwhile) return;
    useStore.setState((s) => ({ webdav: { ...s.webdav, password } }));
  };

  /** Settles once the password is in `webdav` (or known to be absent); never rejects. */
  const webdavPasswordReady: Promise<void> = persistence.loaded
    .then(async () => {
      if (legacyPassword !== null) {
        // Into the vault first, then out of the envelope, so it is never lost on the way.
        const moving = legacyPassword;
        // A password typed meanwhile supersedes the stored one and is already on its way.
        const kept = await queueVault(async () => legacyPassword === moving && (await vault.write(moving)));
        if (kept && legacyPassword === moving) {
          legacyPassword = null;
          await rewriteEnvelope();
        }
        return;
      }
      const password = await vault.read();
      if (password) mergePassword(password);
    })
    .catch((error) => console.error('the WebDAV password could not be read', error))
    .finally(() => useStore.setState({ webdavPasswordLoaded: true }));

  /** The WebDAV settings with the password in place; sync and its test wait on this. */
  const readyWebdav = async (): Promise<WebdavSettings> => {
    await webdavPasswordReady;
    return useStore.getState().webdav;
  };

  return Object.assign(useStore, { persistence, webdavPasswordReady, readyWebdav });
}

export const useAiConfigStore = createAiConfigStore(createLocalEnvelopeStorage<AiConfigPersisted>(), credentialVault);
/** The page's AI configuration store. */
export const AiConfigStore = useAiConfigStore;
export const selectWebdavPasswordLoaded = (s: AiConfigStoreState) => s.webdavPasswordLoaded;
