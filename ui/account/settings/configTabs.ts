// The settings panel's tabs. Callers name a tab by its key; an unknown one opens the channels.
export const configTabs = ['channels', 'preferences', 'prompt-sources', 'webdav', 'local-storage'] as const;
export type ConfigTab = (typeof configTabs)[number];

export const toConfigTab = (tab: unknown): ConfigTab => (configTabs.includes(tab as ConfigTab) ? (tab as ConfigTab) : 'channels');
