import { FastColor } from '@ant-design/fast-color';
import { theme } from 'antd';
import { describe, expect, it } from 'vitest';

import { buildUiTheme } from './uiTheme';

/** WCAG contrast of a colour (its alpha laid over the ground) against that ground. */
function contrast(text: string, background: string, ground: string): number {
  const over = (c: FastColor, base: FastColor) => {
    const a = c.a;
    return [c.r * a + base.r * (1 - a), c.g * a + base.g * (1 - a), c.b * a + base.b * (1 - a)];
  };
  const groundColour = new FastColor(ground);
  const bg = over(new FastColor(background), groundColour);
  const fgC = new FastColor(text);
  const fg = over(fgC, new FastColor({ r: bg[0], g: bg[1], b: bg[2] }));
  const lum = ([r, g, b]: number[]) => {
    const lin = (v: number) => (v / 255 <= 0.03928 ? v / 255 / 12.92 : ((v / 255 + 0.055) / 1.055) ** 2.4);
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
  };
  const [hi, lo] = [lum(bg), lum(fg)].sort((a, b) => b - a);
  return (hi + 0.05) / (lo + 0.05);
}

describe('the widget theme', () => {
  it.each([
    ['light', false],
    ['dark', true],
  ])('gives %s tooltips text that reads on their ground (at least 4.5:1)', (_name, dark) => {
    const config = buildUiTheme(dark);
    const token = { ...theme.getDesignToken(config), ...(config.components?.Tooltip ?? {}) } as ReturnType<typeof theme.getDesignToken>;
    expect(contrast(token.colorTextLightSolid, token.colorBgSpotlight, token.colorBgLayout)).toBeGreaterThanOrEqual(4.5);
  });
});
