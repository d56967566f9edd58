import { createDatabaseOpener } from './openSchemaDatabase';

// The page's main database. Every module reaches it through openEndlessBoardDb.
export const endlessBoardDbName = 'endless-board';

export const endlessBoardStores = {
  appState: 'app_state',
  imageFiles: 'image_files',
  mediaFiles: 'media_files',
  imageGenerationLogs: 'image_generation_logs',
  videoGenerationLogs: 'video_generation_logs',
  promptCache: 'prompt_cache',
  agentChatMessages: 'agent_chat_messages',
} as const;

export type EndlessBoardStore = (typeof endlessBoardStores)[keyof typeof endlessBoardStores];

export const openEndlessBoardDb = createDatabaseOpener(endlessBoardDbName, Object.values(endlessBoardStores));
