// Where a character of a text area sits, measured with a mirror block styled like the text area.
const mirroredProperties = [
  'boxSizing',
  'width',
  'paddingTop',
  'paddingRight',
  'paddingBottom',
  'paddingLeft',
  'borderTopWidth',
  'borderRightWidth',
  'borderBottomWidth',
  'borderLeftWidth',
  'fontStyle',
  'fontVariant',
  'fontWeight',
  'fontStretch',
  'fontSize',
  'lineHeight',
  'fontFamily',
  'textAlign',
  'textIndent',
  'letterSpacing',
  'wordSpacing',
  'tabSize',
  'textTransform',
] as const;

/** Offset of the character at `index` from the text area's border box, before scrolling. */
export function caretCoordinates(textArea: HTMLTextAreaElement, index: number): { left: number; top: number } {
  const doc = textArea.ownerDocument;
  const computed = doc.defaultView?.getComputedStyle(textArea);
  const mirror = doc.createElement('div');
  const style = mirror.style;
  if (computed) for (const p of mirroredProperties) style[p] = computed[p];
  style.position = 'absolute';
  style.visibility = 'hidden';
  style.top = '0';
  style.left = '-9999px';
  style.whiteSpace = 'pre-wrap';
  style.overflowWrap = 'break-word';
  style.wordBreak = 'break-word';
  style.borderStyle = 'solid';
  style.overflow = 'hidden';
  const value = textArea.value;
  mirror.textContent = value.slice(0, index);
  const marker = doc.createElement('span');
  marker.textContent = value.slice(index) || '.';
  mirror.appendChild(marker);
  doc.body.appendChild(mirror);
  const borderTop = parseFloat(computed?.borderTopWidth ?? '') || 0;
  const borderLeft = parseFloat(computed?.borderLeftWidth ?? '') || 0;
  const result = { left: marker.offsetLeft + borderLeft, top: marker.offsetTop + borderTop };
  mirror.remove();
  return result;
}
