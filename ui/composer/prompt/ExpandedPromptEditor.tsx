// The panel's large editor dialog: the same text, change path and references, no submit key.
import { Modal } from 'antd';
import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import type { NodeReference } from '../../canvas-model/nodeReferences';
import type { CanvasNode } from '../../canvas-model/types';
import { ConnectedReferencesBar } from './ConnectedReferencesBar';
import { MentionPromptInput } from './MentionPromptInput';

export interface ExpandedPromptEditorProps {
  open: boolean;
  onClose(): void;
  node: CanvasNode;
  nodes: readonly CanvasNode[];
  value: string;
  references: readonly NodeReference[];
  connectedNodes: readonly CanvasNode[];
  placeholder: string;
  onChange(text: string): void;
  onDisconnectReference(sourceNodeId: string, nodeId: string): void;
  onStartReferenceSelection(nodeId: string): void;
}

function ExpandedPromptEditorImpl(p: ExpandedPromptEditorProps) {
  const { t } = useTranslation();
  return (
    <Modal open={p.open} onCancel={p.onClose} footer={null} centered width={760} destroyOnHidden title={t('canvas.promptPanel.editorTitle')}>
      <div
        data-canvas-no-zoom
        data-canvas-shortcuts-ignore
        data-expanded-prompt-editor
        className="flex flex-col gap-3"
        onWheel={(e) => e.stopPropagation()}
        onMouseDown={(e) => e.stopPropagation()}
        onPointerDown={(e) => e.stopPropagation()}
      >
        <ConnectedReferencesBar
          nodeId={p.node.id}
          nodes={p.nodes}
          connectedNodes={p.connectedNodes}
          onDisconnect={p.onDisconnectReference}
          onStartSelection={(id) => {
            p.onClose();
            p.onStartReferenceSelection(id);
          }}
        />
        <MentionPromptInput
          value={p.value}
          references={p.references}
          onChange={p.onChange}
          placeholder={p.placeholder}
          className="rounded-xl border px-3 py-2"
          style={{ minHeight: 'max(320px, 52vh)', fontSize: 15, lineHeight: 1.7 }}
        />
      </div>
    </Modal>
  );
}

const sameProps = (a: ExpandedPromptEditorProps, b: ExpandedPromptEditorProps) =>
  (Object.keys(a) as Array<keyof ExpandedPromptEditorProps>).every((k) => Object.is(a[k], b[k])) && Object.keys(a).length === Object.keys(b).length;

/** Closed, it shows nothing: the panel's keystrokes do not render it. */
export const ExpandedPromptEditor = memo(ExpandedPromptEditorImpl, (a, b) => (!a.open && !b.open) || sameProps(a, b));
