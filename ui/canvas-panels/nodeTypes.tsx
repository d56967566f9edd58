// Registered node types as the toolbar and the create menus show them: the list follows the
// registry's version, and each type draws its own icon or its kind's.
import { AudioLines, Boxes, Group, Image as ImageIcon, Puzzle, SlidersHorizontal, Type, Video, type LucideIcon } from 'lucide-react';
import { createElement, isValidElement, type ComponentType, type ReactNode } from 'react';

import { listNodeTypeDefinitions, NodeTypeVersionStore, type NodeTypeDefinition } from '../canvas-model/nodeRegistry';

/** The one icon of each built-in kind, wherever a kind is drawn. */
export const kindIcons: Record<string, LucideIcon> = {
  text: Type,
  image: ImageIcon,
  video: Video,
  audio: AudioLines,
  config: SlidersHorizontal,
  group: Group,
};

/** Every registered definition in registry order; the caller re-renders when plug-ins change it. */
export function useRegisteredNodeTypes(): NodeTypeDefinition[] {
  NodeTypeVersionStore((s) => s.version);
  return listNodeTypeDefinitions();
}

const looksLikeImage = (s: string) => /^(https:|data:image\/|blob:|\/)/.test(s);

/** A definition's icon: an element, a component, an image address or a short text; else its kind's. */
export function NodeTypeIcon({ definition, size = 18 }: { definition: Pick<NodeTypeDefinition, 'type' | 'icon'>; size?: number }): ReactNode {
  const { icon } = definition;
  if (isValidElement(icon)) return icon;
  if (typeof icon === 'function' || (typeof icon === 'object' && icon !== null && '$$typeof' in icon)) {
    return createElement(icon as ComponentType<{ size?: number }>, { size });
  }
  if (typeof icon === 'string' && icon.trim()) {
    if (looksLikeImage(icon)) return <img src={icon} alt="" width={size} height={size} className="object-contain" draggable={false} />;
    return <span aria-hidden className="leading-none" style={{ fontSize: size * 0.9 }}>{icon.slice(0, 2)}</span>;
  }
  const Kind = kindIcons[definition.type] ?? (definition.type ? Puzzle : Boxes);
  return <Kind size={size} aria-hidden />;
}
