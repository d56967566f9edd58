// The panel of every node that is not a configuration node: references, the prompt input, the
// settings row the caller renders, and the generate/stop button.
import { Button } from 'antd';
import { Loader2, Maximize2, SendHorizontal, Square } from 'lucide-react';
import { memo, useCallback, useEffect, useRef, useState, useSyncExternalStore, type CSSProperties, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { NodeReference } from '../../canvas-model/nodeReferences';
import type { CanvasNode, NodeMetadata } from '../../canvas-model/types';
import { ConnectedReferencesBar } from './ConnectedReferencesBar';
import { ExpandedPromptEditor } from './ExpandedPromptEditor';
import { MentionPromptInput } from './MentionPromptInput';
import { defaultModeForNodeType, initialPromptText, nodeHasContent, placeholderKey, submitText, type PromptMode } from './panelRules';
import { EditorPanelFrame } from './CanvasGuard';
import { samePropsBesidesPromptText } from '../../canvas-model/promptText';
import { Tooltip } from '../../app/tooltip/Tooltip';

/** What the caller needs to render the model picker and settings button of the panel's mode. */
export interface PromptPanelSettingsContext {
  node: CanvasNode;
  mode: PromptMode;
  /** Merges a metadata patch into the node. */
  onConfigChange(patch: NodeMetadata): void;
  /** The image settings popover's open state. */
  onImageSettingsOpenChange?: (open: boolean) => void;
}

/** The running nodes, read by the panel itself because node views are memoised. */
export interface RunningNodeSource {
  subscribe(listener: () => void): () => void;
  getSnapshot(): ReadonlySet<string>;
}

export interface PromptPanelProps {
  node: CanvasNode;
  nodes: readonly CanvasNode[];
  isRunning?: boolean;
  runningNode?: RunningNodeSource;
  onPromptChange(nodeId: string, text: string): void;
  onConfigChange(nodeId: string, patch: NodeMetadata): void;
  onGenerate(nodeId: string, mode: PromptMode, text: string): void;
  onStop(nodeId: string): void;
  mentionReferences?: readonly NodeReference[];
  connectedNodes?: readonly CanvasNode[];
  onDisconnectReference(sourceNodeId: string, nodeId: string): void;
  onStartReferenceSelection(nodeId: string): void;
  onImageSettingsOpenChange?: (open: boolean) => void;
  modeOverride?: PromptMode;
  /** Model picker and settings button of the mode. */
  renderSettings?: (context: PromptPanelSettingsContext) => ReactNode;
  /** Prompt library button; the chosen text replaces the panel text. */
  renderLibrary?: (onPick: (text: string) => void) => ReactNode;
}

const none: readonly never[] = [];
const noneRunning: ReadonlySet<string> = new Set();
const noSource: RunningNodeSource = { subscribe: () => () => undefined, getSnapshot: () => noneRunning };
const inputStyle: CSSProperties = { minHeight: 56, maxHeight: 180, lineHeight: 1.6 };

interface ControlsProps {
  node: CanvasNode;
  mode: PromptMode;
  onExpand(): void;
  onPickLibrary(text: string): void;
  onConfigChange(patch: NodeMetadata): void;
  onImageSettingsOpenChange?: (open: boolean) => void;
  renderSettings?: PromptPanelProps['renderSettings'];
  renderLibrary?: PromptPanelProps['renderLibrary'];
}

// The expand button, the library and the settings show nothing of the typed text: a keystroke
// does not render them.
const PanelControls = memo(function PanelControls(p: ControlsProps) {
  const { t } = useTranslation();
  return (
    <>
      <Tooltip title={t('canvas.promptPanel.expandEditor')} mouseEnterDelay={0.2}>
        <Button type="text" size="small" aria-label={t('canvas.promptPanel.expandEditor')} icon={<Maximize2 size={15} />} onClick={p.onExpand} />
      </Tooltip>
      {p.renderLibrary?.(p.onPickLibrary)}
      {p.renderSettings?.({ node: p.node, mode: p.mode, onConfigChange: p.onConfigChange, onImageSettingsOpenChange: p.onImageSettingsOpenChange })}
    </>
  );
}, samePropsBesidesPromptText);

const GenerateButton = memo(function GenerateButton({ running, disabled, onSubmit, onStop }: { running: boolean; disabled: boolean; onSubmit(): void; onStop(): void }) {
  const { t } = useTranslation();
  return running ? (
    <Button danger type="primary" aria-label={t('canvas.promptPanel.stopGeneration')} onClick={onStop}>
      <Loader2 size={14} className="animate-spin" />
      <Square size={12} fill="currentColor" />
      {t('canvas.promptPanel.stop')}
    </Button>
  ) : (
    <Button type="primary" aria-label={t('canvas.promptPanel.generate')} disabled={disabled} icon={<SendHorizontal size={15} />} onClick={onSubmit} />
  );
});

export function PromptPanel(props: PromptPanelProps) {
  const { node } = props;
  const references = props.mentionReferences ?? none;
  const connectedNodes = props.connectedNodes ?? none;
  const { t } = useTranslation();
  const source = props.runningNode ?? noSource;
  const running = useSyncExternalStore(source.subscribe, source.getSnapshot, source.getSnapshot);
  const isRunning = Boolean(props.isRunning) || running.has(node.id);
  const mode = props.modeOverride ?? defaultModeForNodeType(node.type);
  const hasContent = nodeHasContent(node);
  const hasContext = hasContent || connectedNodes.length > 0;

  const [text, setText] = useState(() => initialPromptText(node));
  const [shownId, setShownId] = useState(node.id);
  const [expanded, setExpanded] = useState(false);
  // Only another node resets the text; metadata edits from elsewhere leave it alone.
  if (shownId !== node.id) {
    setShownId(node.id);
    setText(initialPromptText(node));
  }
  useEffect(() => setExpanded(false), [node.id]);

  // The handlers below stay the same across renders and read the current values here.
  const now = { node, text, hasContent, hasContext, isRunning, mode, props, continueText: t('canvas.promptPanel.continueWithContext') };
  const latest = useRef(now);
  latest.current = now;
  const change = useCallback((next: string) => {
    const { node: n, hasContent: filled, props: p } = latest.current;
    latest.current.text = next;
    setText(next);
    if (filled) p.onConfigChange(n.id, { composerContent: next });
    else p.onPromptChange(n.id, next);
  }, []);
  const submit = useCallback(() => {
    const l = latest.current;
    if (l.isRunning) return;
    const sent = submitText(l.text, l.hasContext, l.continueText);
    if (sent) l.props.onGenerate(l.node.id, l.mode, sent);
  }, []);
  const stop = useCallback(() => latest.current.props.onStop(latest.current.node.id), []);
  const configChange = useCallback((patch: NodeMetadata) => latest.current.props.onConfigChange(latest.current.node.id, patch), []);
  const expand = useCallback(() => setExpanded(true), []);
  const collapse = useCallback(() => setExpanded(false), []);
  const blank = !text.trim();
  const placeholder = t(placeholderKey(mode, hasContext));

  return (
    <EditorPanelFrame data-prompt-panel className="p-3">
      <ConnectedReferencesBar
        nodeId={node.id}
        nodes={props.nodes}
        connectedNodes={connectedNodes}
        onDisconnect={props.onDisconnectReference}
        onStartSelection={props.onStartReferenceSelection}
      />
      <MentionPromptInput value={text} references={references} onChange={change} onSubmit={submit} placeholder={placeholder} className="text-sm" style={inputStyle} />
      <div className="flex items-center gap-2">
        <PanelControls
          node={node}
          mode={mode}
          onExpand={expand}
          onPickLibrary={change}
          onConfigChange={configChange}
          onImageSettingsOpenChange={props.onImageSettingsOpenChange}
          renderSettings={props.renderSettings}
          renderLibrary={props.renderLibrary}
        />
        <div className="flex-1" />
        <GenerateButton running={isRunning} disabled={blank && !hasContext} onSubmit={submit} onStop={stop} />
      </div>
      <ExpandedPromptEditor
        open={expanded}
        onClose={collapse}
        node={node}
        nodes={props.nodes}
        value={text}
        references={references}
        connectedNodes={connectedNodes}
        placeholder={placeholder}
        onChange={change}
        onDisconnectReference={props.onDisconnectReference}
        onStartReferenceSelection={props.onStartReferenceSelection}
      />
    </EditorPanelFrame>
  );
}
