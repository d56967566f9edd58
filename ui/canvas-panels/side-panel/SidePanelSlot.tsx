// The canvas page's side-panel slot: the panel over the page's nodes and selection, its requests
// sent to the live page api, so the handlers never change and the memoised panel skips renders
// the nodes and selection do not cause.
import { App as AntdApp } from 'antd';
import { useCallback } from 'react';
import { useTranslation } from 'react-i18next';

import { registerE2EHook } from '../../app/e2eHooks';
import type { CanvasPageApi } from '../../canvas/pageApi';
import { insertAssetIntoCanvas } from '../../canvas/input/insertAsset';
import { useLiveCanvasApi } from '../../canvas/liveCanvasApi';
import type { AssetInsertion } from '../../library/pickers/assetToInsertion';
import { CanvasSidePanel } from './CanvasSidePanel';
import { useSidePanelStore } from './sidePanelStore';

const page = () => useLiveCanvasApi.getState().api;

const focusNode = (id: string) => {
  const api = page();
  if (!api) return;
  api.setSelectedNodeIds(new Set([id]));
  api.focusNode(id);
};

const previewNode = (id: string) => {
  const api = page();
  const node = api?.nodes.find((n) => n.id === id);
  if (api && node) api.openImagePreview(node);
};

function SidePanelHost({ api }: { api: CanvasPageApi }) {
  const { message } = AntdApp.useApp();
  const { t } = useTranslation();
  const insert = useCallback(
    (insertion: AssetInsertion) => {
      const live = page();
      if (!live) return;
      insertAssetIntoCanvas(live, insertion).catch((error: unknown) => {
        console.error(error);
        void message.error(error instanceof Error && error.message ? error.message : t('canvas.sidePanel.insertFailed'));
      });
    },
    [message, t],
  );
  return <CanvasSidePanel nodes={api.nodes} selectedNodeIds={api.selectedNodeIds} onFocusNode={focusNode} onPreviewNode={previewNode} onInsertAsset={insert} />;
}

export const renderSidePanel = (api: CanvasPageApi) => <SidePanelHost api={api} />;

// The suite opens, closes and resizes the panel from WebDriver.
registerE2EHook('sidePanelStore', useSidePanelStore);
registerE2EHook('pickers', { mountAssetPicker: () => import('../../library/pickers/suitePickers').then((m) => (window.__velmoraE2E!.assetPicker = m.mountAssetPicker())) });
