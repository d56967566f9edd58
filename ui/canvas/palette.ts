import { useThemeStore, type Theme } from '../app/theme/themeStore';

export interface CanvasColors {
  canvas: { background: string; dot: string; line: string; selectionStroke: string; selectionFill: string };
  node: { fill: string; panel: string; stroke: string; activeStroke: string; placeholder: string; text: string; muted: string };
  toolbar: { panel: string; border: string; item: string; itemHover: string; activeBg: string; activeText: string };
}

export const canvasPalette: Readonly<Record<Theme, CanvasColors>> = {
  light: {
    canvas: {
      background: '#f4f2ed',
      dot: 'rgba(68,64,60,.28)',
      line: 'rgba(68,64,60,.12)',
      selectionStroke: '#1c1917',
      selectionFill: 'rgba(28,25,23,.06)',
    },
    node: {
      fill: '#e7e5df',
      panel: '#fbfaf7',
      stroke: '#d6d3ca',
      activeStroke: '#1c1917',
      placeholder: '#8a8479',
      text: '#292524',
      muted: '#78716c',
    },
    toolbar: {
      panel: 'rgba(251,250,247,.96)',
      border: '#d6d3ca',
      item: '#57534e',
      itemHover: '#e7e5df',
      activeBg: '#e7e5df',
      activeText: '#292524',
    },
  },
  dark: {
    canvas: {
      background: '#181715',
      dot: 'rgba(245,245,244,.24)',
      line: 'rgba(245,245,244,.10)',
      selectionStroke: '#fafaf9',
      selectionFill: 'rgba(250,250,249,.10)',
    },
    node: {
      fill: '#292524',
      panel: '#1f1d1a',
      stroke: '#44403c',
      activeStroke: '#fafaf9',
      placeholder: '#a8a29e',
      text: '#f5f5f4',
      muted: '#d6d3d1',
    },
    toolbar: {
      panel: 'rgba(31,29,26,.96)',
      border: '#44403c',
      item: '#d6d3d1',
      itemHover: '#292524',
      activeBg: '#3a3631',
      activeText: '#f5f5f4',
    },
  },
};

/** Colour of selected, focused and connection-target nodes and of primary markers. */
export const selectionBlue = '#2f80ff';

/** Destructive items of the canvas's bars and menus. */
export const dangerColour = '#f87171';

/** Largest long edge, in pixels, of local image resampling. */
export const maxResampleEdge = 4096;

/** The set of the theme in force now, for code outside views. */
export function currentCanvasColors(): CanvasColors {
  return canvasPalette[useThemeStore.getState().theme];
}

/** The set of the current theme; the calling view re-renders when the theme changes. */
export function useCanvasColors(): CanvasColors {
  return canvasPalette[useThemeStore((s) => s.theme)];
}
