// The domains of a share and their labels: shared by the sync and the settings tab.
export type SyncDomainKey = 'canvas' | 'assets' | 'image-workbench' | 'video-workbench';

/** In the order the tab lists them. */
export const syncDomains: readonly SyncDomainKey[] = ['canvas', 'assets', 'image-workbench', 'video-workbench'];

/** The tab's label of a domain: "image-workbench" is listed as "imageWorkbench". */
export const syncDomainLabelKey = (domain: SyncDomainKey) => `config.webdav.domains.${domain.replace(/-(\w)/g, (_m, c: string) => c.toUpperCase())}`;
