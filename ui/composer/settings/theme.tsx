// The settings forms take their colours from the canvas palette of the current theme.
import { ConfigProvider, theme as antdTheme, type ThemeConfig } from 'antd';
import type { ReactNode } from 'react';

import { useThemeStore } from '../../app/theme/themeStore';
import { canvasPalette, type CanvasColors } from '../../canvas/palette';

export function settingsPanelTheme(colors: CanvasColors, dark: boolean): ThemeConfig {
  return {
    algorithm: dark ? antdTheme.darkAlgorithm : antdTheme.defaultAlgorithm,
    token: {
      colorBgContainer: colors.toolbar.panel,
      colorBgElevated: colors.toolbar.panel,
      colorBorder: colors.node.stroke,
      colorPrimary: colors.node.activeStroke,
      colorText: colors.node.text,
      // Primary surfaces are near black or near white: their text takes the panel colour.
      colorTextLightSolid: colors.node.panel,
    },
  };
}

export function useSettingsColors(): { colors: CanvasColors; dark: boolean } {
  const theme = useThemeStore((s) => s.theme);
  return { colors: canvasPalette[theme], dark: theme === 'dark' };
}

/** Sets the widget set's theme for the controls inside from the palette. */
export function SettingsPanelTheme({ children }: { children: ReactNode }) {
  const { colors, dark } = useSettingsColors();
  return <ConfigProvider theme={settingsPanelTheme(colors, dark)}>{children}</ConfigProvider>;
}
