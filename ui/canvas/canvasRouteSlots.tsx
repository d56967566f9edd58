// The slots the canvas route fills, loaded with the route's own chunk. Later panels join here.
import { useAiConfigStore } from '../ai/aiConfigStore';
import { registerE2EHook } from '../app/e2eHooks';
import { useThemeStore } from '../app/theme/themeStore';
import { registerNodeTypes, unregisterNodeTypes } from '../canvas-model/nodeRegistry';
import { NodeToolbarSlot } from '../canvas-panels/node-toolbar/NodeToolbarSlot';
import { renderSidePanel } from '../canvas-panels/side-panel/SidePanelSlot';
import { CanvasToolbarSlot } from '../canvas-panels/toolbar/CanvasToolbarSlot';
import { CanvasTopBarSlot } from '../canvas-panels/top-bar/CanvasTopBarSlot';
import { ZoomControlsSlot } from '../canvas-panels/zoom/ZoomControlsSlot';
import { ConfigNodeBodySlot } from '../composer/config-node/ConfigNodeBodySlot';
import { EditorDialogs } from '../composer/editors/EditorDialogs';
import { NodePanelSlot } from '../composer/prompt/NodePanelSlot';
import type { CanvasSlots } from './CanvasPage';
import { isEditorDialog } from './canvasDialogs';
import { newConfigNodeMetadata } from './configNodeExtras';
import { PluginPageBridge, pluginHostSlot, pluginPanel, startPluginsOnMount, usePluginToolbarItems } from '../extensions/canvasPlugins';
import type { CanvasNode } from '../canvas-model/types';
import type { CanvasPageApi } from './pageApi';

function NodeToolbarWithPlugins({ api, node }: { api: CanvasPageApi; node: CanvasNode | undefined }) {
  return <NodeToolbarSlot api={api} node={node} extraTools={usePluginToolbarItems(node)} />;
}

export const canvasRouteSlots: CanvasSlots = {
  sidePanel: renderSidePanel,
  topBar: (api) => (
    <>
      <CanvasTopBarSlot api={api} />
      <PluginPageBridge api={api} />
    </>
  ),
  toolbar: (api) => <CanvasToolbarSlot api={api} />,
  zoomControls: (api) => <ZoomControlsSlot api={api} />,
  nodePanel: (_api, node, mentionReferences) => pluginPanel(node) ?? <NodePanelSlot node={node} mentionReferences={mentionReferences} />,
  configNodeContent: (_api, node) => <ConfigNodeBodySlot node={node} />,
  nodeToolbar: (api, node) => <NodeToolbarWithPlugins api={api} node={node} />,
  dialogs: (api, dialog) => (isEditorDialog(dialog) ? <EditorDialogs api={api} dialog={dialog} /> : null),
  configNodeExtras: () => newConfigNodeMetadata(useAiConfigStore.getState().currentAiConfig()),
  pluginHost: pluginHostSlot,
  pageMounted: startPluginsOnMount,
};

// Lets the end-to-end suite run the image tools in the real engine, loaded as the editors load them.
registerE2EHook('imageTools', () => import('../composer/editors/tools'));
// Lets the end-to-end suite look at the forms in both themes.
registerE2EHook('themeStore', useThemeStore);
// Lets it stand in for a plug-in that adds node types.
registerE2EHook('nodeRegistry', { registerNodeTypes, unregisterNodeTypes });
