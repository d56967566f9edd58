// The one runtime object plug-ins receive, also left on the window for modules that are not
// handed it. Plug-in views share the page's React instance through it.
import * as React from 'react';
import { Fragment, jsx } from 'react/jsx-runtime';

import { appVersion } from '../../app/deployment';
import { emitCanvasEvent, onCanvasEvent } from './pluginEvents';

export interface PluginRuntime {
  React: typeof React;
  jsx: typeof jsx;
  Fragment: typeof Fragment;
  injectCSS: typeof injectPluginCss;
  version: string;
  emit: typeof emitCanvasEvent;
  on: typeof onCanvasEvent;
}

declare global {
  interface Window {
    EndlessBoardRuntime?: PluginRuntime;
  }
}

export const pluginStyleId = (id: string) => `canvas-plugin-style-${id}`;

/** Adds a style element to the head; with an id it replaces that plug-in's earlier one. */
export function injectPluginCss(css: string, id?: string): () => void {
  if (id !== undefined) document.getElementById(pluginStyleId(id))?.remove();
  const style = document.createElement('style');
  if (id !== undefined) style.id = pluginStyleId(id);
  style.dataset.canvasPluginStyle = 'true';
  style.textContent = String(css);
  document.head.appendChild(style);
  return () => style.remove();
}

let runtime: PluginRuntime | undefined;

export function getPluginRuntime(): PluginRuntime {
  if (!runtime) {
    runtime = { React, jsx, Fragment, injectCSS: injectPluginCss, version: appVersion, emit: emitCanvasEvent, on: onCanvasEvent };
    if (typeof window !== 'undefined') window.EndlessBoardRuntime = runtime;
  }
  return runtime;
}
