/** @jsxRuntime automatic */
// The widget set's generated CSS for a tree rendered on the server, for the build's static sheets.
import { createCache, extractStyle, StyleProvider } from '@ant-design/cssinjs';
import type { ReactNode } from 'react';
import { renderToString } from 'react-dom/server';

type StyleKind = 'style' | 'token' | 'cssVar';

/**
 * Renders each tree into one shared cache and returns their markup and the CSS they registered.
 * `kinds` picks widget styles, theme tokens and component variables; a style shared by several
 * trees comes out once.
 */
export function renderWithWidgetStyles(trees: ReactNode[], kinds: StyleKind[]): { html: string[]; css: string } {
  const cache = createCache();
  const html = trees.map((tree) => renderToString(<StyleProvider cache={cache}>{tree}</StyleProvider>));
  return { html, css: extractStyle(cache, { plain: true, types: kinds }) };
}
