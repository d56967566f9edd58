// The editors' dialog frame: centred, no open or close animation, destroyed when hidden, and
// keeping wheel events from zooming the canvas behind it.
import { Modal } from 'antd';
import type { ReactNode } from 'react';

export function EditorModal(p: { open: boolean; onClose(): void; width: number; title?: ReactNode; footer?: ReactNode; name: string; children: ReactNode }) {
  return (
    <Modal
      open={p.open}
      onCancel={p.onClose}
      width={p.width}
      title={p.title}
      footer={p.footer ?? null}
      centered
      destroyOnHidden
      transitionName=""
      maskTransitionName=""
      keyboard={false}
      maskClosable={false}
      className="canvas-editor-modal"
    >
      <div data-canvas-no-zoom data-editor={p.name}>
        {p.children}
      </div>
    </Modal>
  );
}
