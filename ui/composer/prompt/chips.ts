// Inline chips of the rich editors. Titles and texts come from imports, plug-ins and AI output,
// so chips are built from textContent and attributes only, never from markup.
import type { UpstreamInput } from '../../canvas-model/nodeInputs';
import type { NodeReference } from '../../canvas-model/nodeReferences';
import type { CanvasColors } from '../../canvas/palette';
import { labelChipAttribute, nodeChipAttribute } from './editorDom';
import { parseComposerContent, splitByLabels } from './mentionText';

export type PreviewHandler = (url: string, title: string) => void;

function thumbnail(url: string, title: string, size: number, colors: CanvasColors, onPreview?: PreviewHandler): HTMLElement {
  const wrap = document.createElement('span');
  wrap.setAttribute('contenteditable', 'false');
  Object.assign(wrap.style, {
    display: 'inline-block',
    verticalAlign: 'middle',
    width: `${size}px`,
    height: `${size}px`,
    margin: '0 2px',
    borderRadius: '6px',
    overflow: 'hidden',
    border: `1px solid ${colors.node.stroke}`,
    cursor: onPreview ? 'zoom-in' : 'default',
    userSelect: 'none',
  });
  const img = document.createElement('img');
  img.src = url;
  img.alt = title;
  img.title = title;
  img.draggable = false;
  Object.assign(img.style, { width: '100%', height: '100%', objectFit: 'cover', display: 'block' });
  wrap.appendChild(img);
  if (onPreview) {
    wrap.addEventListener('mousedown', (e) => e.preventDefault());
    wrap.addEventListener('click', (e) => {
      e.preventDefault();
      e.stopPropagation();
      onPreview(url, title);
    });
  }
  return wrap;
}

function textChip(shown: string, tooltip: string, height: number, colors: CanvasColors): HTMLElement {
  const chip = document.createElement('span');
  chip.setAttribute('contenteditable', 'false');
  chip.textContent = shown;
  chip.title = tooltip;
  Object.assign(chip.style, {
    display: 'inline-block',
    verticalAlign: 'middle',
    maxWidth: '160px',
    height: `${height}px`,
    lineHeight: `${height - 2}px`,
    padding: '0 8px',
    margin: '0 2px',
    borderRadius: '999px',
    border: `1px solid ${colors.node.stroke}`,
    background: colors.node.fill,
    color: colors.node.text,
    fontSize: '12px',
    whiteSpace: 'nowrap',
    overflow: 'hidden',
    textOverflow: 'ellipsis',
    userSelect: 'none',
  });
  return chip;
}

export function createNodeMentionChip(
  input: UpstreamInput,
  _inputs: readonly UpstreamInput[],
  colors: CanvasColors,
  onPreview?: PreviewHandler,
): HTMLElement {
  const url = input.type === 'image' ? input.image?.dataUrl : undefined;
  const chip = url
    ? thumbnail(url, input.title, 24, colors, onPreview)
    : textChip(
        input.type === 'text' ? input.text || input.title : input.title,
        input.type === 'group' ? input.title : input.text || input.title,
        28,
        colors,
      );
  chip.setAttribute(nodeChipAttribute, input.nodeId);
  return chip;
}

export function createLabelChip(reference: NodeReference, colors: CanvasColors, onPreview?: PreviewHandler): HTMLElement {
  const chip =
    reference.kind === 'image' && reference.previewUrl
      ? thumbnail(reference.previewUrl, reference.title, 24, colors, onPreview)
      : textChip(
          reference.kind === 'text' ? reference.text || reference.title : reference.label,
          reference.text || reference.title,
          24,
          colors,
        );
  chip.setAttribute(labelChipAttribute, reference.label);
  return chip;
}

/** The composer's content for a stored text: tokens of nodes that are not inputs are left out. */
export function composerContentNodes(value: string, inputs: readonly UpstreamInput[], colors: CanvasColors, onPreview?: PreviewHandler): Node[] {
  const byId = new Map(inputs.map((i) => [i.nodeId, i]));
  const out: Node[] = [];
  for (const seg of parseComposerContent(value)) {
    if (seg.type === 'text') out.push(document.createTextNode(seg.value));
    else {
      const input = byId.get(seg.nodeId);
      if (input) out.push(createNodeMentionChip(input, inputs, colors, onPreview));
    }
  }
  return out;
}

/** The panel input's content: label text becomes chips of the active references. */
export function labelContentNodes(
  value: string,
  index: { byLabel: ReadonlyMap<string, NodeReference>; labels: readonly string[] },
  colors: CanvasColors,
  onPreview?: PreviewHandler,
): Node[] {
  return splitByLabels(value, index.labels).map((seg) => {
    const ref = seg.type === 'reference' ? index.byLabel.get(seg.label) : undefined;
    return ref ? createLabelChip(ref, colors, onPreview) : document.createTextNode(seg.type === 'text' ? seg.value : seg.label);
  });
}
