// What start-up has to tell the user after a reload that ended a frozen plug-in.
import { create } from 'zustand';

export type PluginNotice = { kind: 'disabled'; name: string } | { kind: 'paused'; start(): void };

export const usePluginNotices = create<{ notice: PluginNotice | null; show(n: PluginNotice): void; dismiss(): void }>()((set) => ({
  notice: null,
  show: (notice) => set({ notice }),
  dismiss: () => set({ notice: null }),
}));
