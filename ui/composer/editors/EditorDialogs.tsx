// The image editors over the page's dialog state: the open editor kind shows its editor on the
// node's picture, and its result goes to the node actions or the AI edit runs. The editors load
// on first use.
import { App as AntdApp } from 'antd';
import { lazy, Suspense } from 'react';
import { useTranslation } from 'react-i18next';

import type { EditorDialogKind } from '../../canvas/canvasDialogs';
import type { CanvasPageApi } from '../../canvas/pageApi';

const EditorViews = lazy(() => import('./EditorViews'));

export function EditorDialogs({ api, dialog }: { api: CanvasPageApi; dialog: { kind: EditorDialogKind; nodeId: string } }) {
  const { t } = useTranslation();
  const { message } = AntdApp.useApp();
  const node = api.nodes.find((n) => n.id === dialog.nodeId);
  return (
    <Suspense fallback={null}>
      <EditorViews api={api} kind={dialog.kind} node={node} notify={(text) => void message.success(text)} t={t} />
    </Suspense>
  );
}
