// "Node information": the node's fields as a list, or the node as JSON.
import { Modal, Segmented } from 'antd';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';

import type { CanvasNode } from '../../canvas-model/types';
import { nodeInfoRows, nodeJson } from './nodeInfo';

type InfoView = 'info' | 'json';

export function NodeInfoDialog({ node, open, onClose }: { node: CanvasNode | undefined; open: boolean; onClose(): void }) {
  const { t } = useTranslation();
  const [view, setView] = useState<InfoView>('info');
  // Each opening and each other node starts on the list.
  useEffect(() => setView('info'), [open, node?.id]);
  const errorDetails = node && typeof node.metadata.errorDetails === 'string' ? node.metadata.errorDetails : '';
  return (
    <Modal
      open={open && !!node}
      className="canvas-node-info-modal"
      centered
      footer={null}
      keyboard={false}
      destroyOnHidden
      onCancel={onClose}
      title={
        <div className="flex items-center gap-3 pr-8">
          <span>{t('canvas.nodeToolbar.nodeInfo')}</span>
          <Segmented<InfoView>
            size="small"
            value={view}
            onChange={setView}
            options={[
              { value: 'info', label: t('canvas.nodeToolbar.info') },
              { value: 'json', label: 'JSON' },
            ]}
          />
        </div>
      }
    >
      {node && (
        <div data-canvas-shortcuts-ignore data-node-info={view} className="select-text overflow-auto" style={{ height: '56vh', minHeight: 360 }}>
          {view === 'info' ? (
            <dl className="m-0 grid gap-y-2 text-sm" style={{ gridTemplateColumns: '72px minmax(0, 1fr)' }}>
              {nodeInfoRows(node, t).map((row) => (
                <div key={row.label} className="contents">
                  <dt className="text-neutral-500">{row.label}</dt>
                  <dd className="m-0 break-words" style={{ whiteSpace: 'pre-wrap' }}>
                    {row.value}
                  </dd>
                </div>
              ))}
              {errorDetails && (
                <div data-node-info-error className="col-span-2 whitespace-pre-wrap break-words rounded border border-red-500 p-2 text-red-600">
                  {errorDetails}
                </div>
              )}
            </dl>
          ) : (
            <pre data-node-info-json className="m-0 whitespace-pre-wrap break-all text-xs">
              {nodeJson(node)}
            </pre>
          )}
        </div>
      )}
    </Modal>
  );
}
