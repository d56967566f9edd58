// The open canvas page's api as of its last render, for views the page's memoised node views
// hold (configuration node bodies follow runs and connections through it).
import { create } from 'zustand';

import type { CanvasPageApi } from './pageApi';

export const useLiveCanvasApi = create<{ api: CanvasPageApi | null }>(() => ({ api: null }));

export function publishCanvasApi(api: CanvasPageApi | null): void {
  if (useLiveCanvasApi.getState().api !== api) useLiveCanvasApi.setState({ api });
}
