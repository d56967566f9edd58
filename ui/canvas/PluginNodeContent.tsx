// A plug-in type's content view, kept apart from the page: a view that throws shows its error in
// its own node, and the canvas and the other nodes go on.
import { PuzzleIcon } from 'lucide-react';
import { Component, type ComponentType, type ErrorInfo, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import { getNodeTypeOwner } from '../canvas-model/nodeRegistry';
import { useCanvasColors, type CanvasColors } from './palette';
import { pluginEventEntry } from './pluginCalls';

/** A node whose plug-in is missing, or whose view failed with `error`. */
export function MissingPluginContent({ type, colors, error }: { type: string; colors: CanvasColors; error?: string }) {
  const { t } = useTranslation();
  return (
    <div data-missing-plugin={error === undefined ? '' : 'failed'} className="flex h-full w-full flex-col items-center justify-center gap-2 p-4 text-center" style={{ color: colors.node.placeholder }}>
      <PuzzleIcon size={28} aria-hidden />
      <span className="font-medium">{t(error === undefined ? 'canvas.node.missingPlugin' : 'canvas.node.pluginViewFailed')}</span>
      <span data-plugin-error={error === undefined ? undefined : ''} className="max-w-full break-words text-xs">
        {error ?? t('canvas.node.missingPluginDescription', { type })}
      </span>
    </div>
  );
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

interface BoundaryProps {
  type: string;
  colors: CanvasColors;
  /** A change (a new node value, a re-registered type) gives the view another try. */
  resetKey: unknown;
  children: ReactNode;
}

class PluginContentBoundary extends Component<BoundaryProps, { error: string | null; key: unknown }> {
  state = { error: null as string | null, key: this.props.resetKey };

  static getDerivedStateFromError(error: unknown) {
    return { error: messageOf(error) };
  }

  static getDerivedStateFromProps(props: BoundaryProps, state: { error: string | null; key: unknown }) {
    return props.resetKey !== state.key ? { error: null, key: props.resetKey } : null;
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error(`[plugin] view of ${this.props.type} failed`, error, info.componentStack);
  }

  render() {
    if (this.state.error !== null) return <MissingPluginContent type={this.props.type} colors={this.props.colors} error={this.state.error} />;
    return this.props.children;
  }
}

export function PluginNodeContent({ type, Content, ctx, colors, resetKey }: { type: string; Content: ComponentType<{ ctx: unknown }>; ctx: unknown; colors: CanvasColors; resetKey: unknown }) {
  const enter = pluginEventEntry(getNodeTypeOwner(type));
  return (
    <div className="contents" onClickCapture={enter} onPointerDownCapture={enter} onPointerUpCapture={enter} onKeyDownCapture={enter} onChangeCapture={enter} onInputCapture={enter}>
      <PluginContentBoundary type={type} colors={colors} resetKey={resetKey}>
        <Content ctx={ctx} />
      </PluginContentBoundary>
    </div>
  );
}

/** Keeps a plug-in's panel or other view from taking the page down when it throws. */
export function PluginViewBoundary({ type, children }: { type: string; children: ReactNode }) {
  const colors = useCanvasColors();
  return (
    <PluginContentBoundary type={type} colors={colors} resetKey={children}>
      {children}
    </PluginContentBoundary>
  );
}
