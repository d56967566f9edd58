import { theme as antdTheme, type ThemeConfig } from 'antd';

export const uiThemeTokens = {
  light: {
    primary: '#171717',
    primaryHover: '#000000',
    primaryText: '#ffffff',
    elevatedBg: '#ffffff',
    itemHoverBg: 'rgba(23, 23, 23, 0.06)',
    itemSelectedBg: 'rgba(23, 23, 23, 0.1)',
    itemSelectedHoverBg: 'rgba(23, 23, 23, 0.14)',
    itemText: '#171717',
    tableSelectedBg: 'rgba(17, 17, 17, 0.05)',
    tableSelectedHoverBg: 'rgba(17, 17, 17, 0.08)',
  },
  dark: {
    primary: '#fafafa',
    primaryHover: '#ffffff',
    primaryText: '#171717',
    elevatedBg: '#1c1917',
    itemHoverBg: 'rgba(250, 250, 249, 0.08)',
    itemSelectedBg: 'rgba(250, 250, 249, 0.12)',
    itemSelectedHoverBg: 'rgba(250, 250, 249, 0.16)',
    itemText: '#fafafa',
    tableSelectedBg: 'rgba(255, 255, 255, 0.08)',
    tableSelectedHoverBg: 'rgba(255, 255, 255, 0.12)',
  },
} as const;

export function buildUiTheme(dark: boolean): ThemeConfig {
  const k = dark ? uiThemeTokens.dark : uiThemeTokens.light;
  const d = uiThemeTokens.dark;
  return {
    algorithm: dark ? antdTheme.darkAlgorithm : antdTheme.defaultAlgorithm,
    cssVar: { key: dark ? 'endless-board-dark' : 'endless-board-light' },
    token: {
      colorPrimary: k.primary,
      colorInfo: k.primary,
      colorLink: k.primary,
      colorLinkActive: k.primary,
      colorLinkHover: k.primaryHover,
      colorTextLightSolid: k.primaryText,
      colorBgElevated: k.elevatedBg,
      controlItemBgHover: k.itemHoverBg,
      controlItemBgActive: k.itemSelectedBg,
      controlItemBgActiveHover: k.itemSelectedHoverBg,
    },
    components: {
      Button: { primaryShadow: 'none' },
      // The solid text colour above follows the primary button (dark on the dark theme's light
      // primary); a tooltip's dark ground needs light text in both themes.
      Tooltip: { colorTextLightSolid: '#ffffff' },
      Dropdown: {
        colorBgElevated: k.elevatedBg,
        colorText: k.itemText,
        controlItemBgHover: k.itemHoverBg,
        controlItemBgActive: k.itemSelectedBg,
        controlItemBgActiveHover: k.itemSelectedHoverBg,
      },
      Menu: {
        popupBg: k.elevatedBg,
        itemActiveBg: k.itemSelectedBg,
        itemSelectedBg: k.itemSelectedBg,
        itemHoverBg: k.itemHoverBg,
        itemSelectedColor: k.itemText,
        darkPopupBg: d.elevatedBg,
        darkItemHoverBg: d.itemHoverBg,
        darkItemSelectedBg: d.itemSelectedBg,
        darkItemSelectedColor: d.itemText,
      },
      Select: {
        optionActiveBg: k.itemHoverBg,
        optionSelectedBg: k.itemSelectedBg,
        optionSelectedColor: k.itemText,
      },
      Table: {
        rowSelectedBg: k.tableSelectedBg,
        rowSelectedHoverBg: k.tableSelectedHoverBg,
      },
    },
  };
}
