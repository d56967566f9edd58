export { startKit, Kit, requestToJson } from './kit';
export type { KitOptions, KitInfo, KitModule, ModuleApi, RequestPredicate, WaitOptions } from './kit';
export { createTestCa } from './ca';
export type { TestCa } from './ca';
export { patternByte, patternBytes, patternSha256, PATTERN_PERIOD } from './pattern';
export type * from './types';
