// Shapes shared by the prompt-source modules.

export interface PromptSource {
  id: string;
  name: string;
  url: string;
  homepage: string;
  enabled: boolean;
  builtIn: boolean;
}

export interface PromptSourceSchedule {
  intervalMinutes: number;
  lastFetchedAt: string;
}

export interface PromptItem {
  id: string;
  title: string;
  prompt: string;
  description: string;
  coverUrl: string;
  referenceImageUrls: string[];
  tags: string[];
  preview: string;
  createdAt: string;
  updatedAt: string;
  author: string;
  sourceUrl: string;
  imageMode?: string;
  imageModel?: string;
  imageSize?: string;
  imageCount?: number;
  sourceId?: string;
  category?: string;
  githubUrl?: string;
}

/** An item as handed out: always tied to its source. */
export type SourcedPromptItem = PromptItem & { sourceId: string; category: string; githubUrl: string };

export interface PromptCacheEntry {
  sourceId: string;
  items: SourcedPromptItem[];
  count: number;
  fetchedAt: number;
  lastSuccessAt: string;
  lastError: string;
  signature: string;
}

export interface PromptRefreshResult {
  sourceId: string;
  sourceName: string;
  count: number;
  lastSuccessAt: string;
  lastError: string;
  success: boolean;
}

export interface PromptRefreshSummary {
  results: PromptRefreshResult[];
  total: number;
  successCount: number;
  failureCount: number;
}

export interface PromptSourceStatus {
  sourceId: string;
  count: number;
  lastSuccessAt: string;
  lastError: string;
}

export interface PromptSearchQuery {
  keyword?: string;
  tag?: string[];
  category?: string;
  page?: number;
  pageSize?: number;
}

export interface PromptSearchResult {
  items: SourcedPromptItem[];
  tags: string[];
  categories: string[];
  total: number;
}

export const allCategory = 'all';
export const promptCacheMaxAgeMs = 60 * 60 * 1000;
export const promptScheduleTickMs = 60_000;
export const promptRefreshIntervals = [0, 30, 60, 360, 1440] as const;
/** No collection fetch may hold its refresh slot longer than this. */
export const promptFetchLimitMs = 60_000;
/** Largest collection file read; the shipped ones are a few kilobytes each. */
export const promptCollectionMaxBytes = 20 * 1024 * 1024;
