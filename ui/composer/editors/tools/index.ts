// The image tools and mask surfaces as one module, for callers that load them on demand.
export * from './imageTools';
export * from './maskCanvas';
