import { createDatabaseOpener } from './openSchemaDatabase';

// The studio project database. Every module reaches it through openVelmoraCanvasDb.
export const velmoraCanvasDbName = 'velmora-canvas';

export const velmoraCanvasStores = {
  directorProjects: 'director_projects',
  ecommerceProjects: 'ecommerce_projects',
} as const;

export type VelmoraCanvasStore = (typeof velmoraCanvasStores)[keyof typeof velmoraCanvasStores];

export const openVelmoraCanvasDb = createDatabaseOpener(velmoraCanvasDbName, Object.values(velmoraCanvasStores));
