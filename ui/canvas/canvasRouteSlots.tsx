// The slots the canvas route fills, loaded with the route's own chunk. Later panels join here.
import { useAiConfigStore } from '../ai/aiConfigStore';
import { registerE2EHook } from '../app/e2eHooks';
import { useThemeStore } from '../app/theme/themeStore';
import { NodeToolbarSlot } from '../canvas-panels/node-toolbar/NodeToolbarSlot';
import { renderSidePanel } from '../canvas-panels/side-panel/SidePanelSlot';
import { ConfigNodeBodySlot } from '../composer/config-node/ConfigNodeBodySlot';
import { EditorDialogs } from '../composer/editors/EditorDialogs';
import { NodePanelSlot } from '../composer/prompt/NodePanelSlot';
import type { CanvasSlots } from './CanvasPage';
import { isEditorDialog } from './canvasDialogs';
import { newConfigNodeMetadata } from './configNodeExtras';
import { NodeActionMenuRows } from './node-actions/NodeActionMenuRows';

export const canvasRouteSlots: CanvasSlots = {
  sidePanel: renderSidePanel,
  nodePanel: (_api, node, mentionReferences) => <NodePanelSlot node={node} mentionReferences={mentionReferences} />,
  configNodeContent: (_api, node) => <ConfigNodeBodySlot node={node} />,
  nodeToolbar: (api, node) => <NodeToolbarSlot api={api} node={node} />,
  contextMenuItems: (api, menu, close) => <NodeActionMenuRows api={api} menu={menu} close={close} />,
  dialogs: (api, dialog) => (isEditorDialog(dialog) ? <EditorDialogs api={api} dialog={dialog} /> : null),
  configNodeExtras: () => newConfigNodeMetadata(useAiConfigStore.getState().currentAiConfig()),
};

// Lets the end-to-end suite run the image tools in the real engine, loaded as the editors load them.
registerE2EHook('imageTools', () => import('../composer/editors/tools'));
// Lets the end-to-end suite look at the forms in both themes.
registerE2EHook('themeStore', useThemeStore);
