// What a connected reference holds, shown while its chip is hovered.
import { useTranslation } from 'react-i18next';
import { builtinNodeResource, pluginResource, resourceKindOf } from '../../canvas-model/nodeReferences';
import type { CanvasNode, ResourceKind } from '../../canvas-model/types';
import { useCanvasColors } from '../../canvas/palette';

const str = (v: unknown) => (typeof v === 'string' ? v : '');

export function nodeResourceOf(node: CanvasNode) {
  return builtinNodeResource(node) ?? pluginResource(node);
}

/** The node's medium: its content, else its type's resource URL. */
export function referenceMedium(node: CanvasNode): { kind: ResourceKind | undefined; url: string } {
  return { kind: resourceKindOf(node), url: str(node.metadata.content) || nodeResourceOf(node)?.url || '' };
}

export function ReferencePreview({ node, content }: { node: CanvasNode; content?: string }) {
  const { t } = useTranslation();
  const colors = useCanvasColors();
  const { kind } = referenceMedium(node);
  const url = content ?? referenceMedium(node).url;
  const box = { background: colors.node.panel, borderColor: colors.node.stroke, color: colors.node.text };
  if (url && kind === 'image')
    return (
      <div className="rounded-xl border p-1 shadow-lg" style={box}>
        <img src={url} alt={node.title} style={{ maxHeight: 208, maxWidth: 288, objectFit: 'contain', display: 'block' }} />
      </div>
    );
  if (url && kind === 'video')
    return (
      <div className="rounded-xl border p-1 shadow-lg" style={box}>
        <video src={url} muted controls style={{ maxHeight: 208, maxWidth: 288, display: 'block' }} />
      </div>
    );
  if (url && kind === 'audio')
    return (
      <div className="rounded-xl border p-2 shadow-lg" style={box}>
        <audio src={url} controls style={{ width: 288 }} />
      </div>
    );
  const text = nodeResourceOf(node)?.text || str(node.metadata.content) || str(node.metadata.prompt) || node.title;
  return (
    <div className="overflow-y-auto whitespace-pre-wrap break-words rounded-xl border p-3 text-xs shadow-lg" style={{ ...box, maxHeight: 208, width: 288 }}>
      {text || t('canvas.references.empty')}
    </div>
  );
}
