// Connecting nodes: a drag from a handle follows the pointer to the nearest target; a release on
// a target connects (or warns when refused); a release on empty canvas opens the create menu,
// whose choice becomes a new node connected from the handle.
import { App as AntdApp } from 'antd';
import { nanoid } from 'nanoid';
import { useRef } from 'react';
import { useTranslation } from 'react-i18next';

import { resolveConnectionEnds } from '../canvas-model/geometry';
import { createNode } from '../canvas-model/nodes';
import type { Point } from '../canvas-model/types';
import { createFrameScheduler } from './frameScheduler';
import { connectNodes, findConnectionTarget, type PendingConnection } from './interactionMath';
import type { EditingState } from './useEditingState';
import type { NodeCommands } from './useNodeCommands';
import type { Surface } from './useSurface';
import type { PointerGesture } from './useWindowPointer';

export interface ConnectionDrop {
  connection: PendingConnection;
  position: Point;
}

export function useConnecting(editing: EditingState, { toWorld }: Surface, { configExtras }: NodeCommands) {
  const { t } = useTranslation();
  const { message } = AntdApp.useApp();
  const { nodesRef, connectionsRef, viewportRef, pendingRef, dropRef, setConnections, replaceNodes, replaceConnections } = editing;
  const { setConnectionTargetId, setMousePoint, setContextMenu, setPendingConnection, setConnectionDrop, setSelectedNodeIds, setSelectedConnectionId, setPanelNodeId } = editing;

  const connectFrames = useRef(
    createFrameScheduler<{ x: number; y: number }>(({ x, y }) => {
      const pending = pendingRef.current;
      if (!pending || dropRef.current) return;
      const p = toWorld(x, y);
      const r = findConnectionTarget(p, viewportRef.current.k, pending, nodesRef.current);
      setConnectionTargetId(r.target?.id ?? null);
      setMousePoint(p);
    }),
  );

  const warnRefused = () => void message.warning(t('canvas.projectPage.configConnection'));

  const finishConnection = (x: number, y: number) => {
    const pending = pendingRef.current;
    if (!pending || dropRef.current) return;
    connectFrames.current.cancel();
    const p = toWorld(x, y);
    const r = findConnectionTarget(p, viewportRef.current.k, pending, nodesRef.current);
    if (r.target) {
      const out = connectNodes(pending, r.target.id, nodesRef.current, connectionsRef.current, () => `conn-${Date.now()}`);
      if (out.kind === 'added') {
        replaceConnections(out.connections);
      } else if (out.kind === 'refused') warnRefused();
      setContextMenu(null);
      setPendingConnection(null);
    } else if (r.nearAny) {
      setPendingConnection(null);
    } else {
      setMousePoint(p);
      setConnectionDrop({ connection: pending, position: p });
    }
    setConnectionTargetId(null);
  };

  const createConnectedNode = (kind: string) => {
    const dropState = dropRef.current;
    if (!dropState) return;
    const node = createNode(kind, dropState.position, configExtras(kind));
    const all = [...nodesRef.current, node];
    const ends = resolveConnectionEnds(dropState.connection.nodeId, node.id, all, dropState.connection.handleType);
    if (!ends) {
      warnRefused();
      return;
    }
    replaceNodes(all);
    setConnections((prev) => [...prev, { id: nanoid(), ...ends }]);
    setSelectedNodeIds(new Set([node.id]));
    setSelectedConnectionId(null);
    if (kind !== 'text' && kind !== 'audio') setPanelNodeId(node.id);
    setConnectionDrop(null);
    setPendingConnection(null);
  };

  const startConnectionDrag = (e: React.PointerEvent, id: string, handleType: 'source' | 'target') => {
    setMousePoint(toWorld(e.clientX, e.clientY));
    const pending = { nodeId: id, handleType };
    pendingRef.current = pending;
    setPendingConnection(pending);
    setConnectionTargetId(null);
    setSelectedConnectionId(null);
  };

  const closeConnectionMenu = () => {
    setConnectionDrop(null);
    setPendingConnection(null);
  };

  const gesture: PointerGesture = {
    move(e) {
      if (pendingRef.current && !dropRef.current) connectFrames.current.schedule({ x: e.clientX, y: e.clientY });
    },
    up: (e) => finishConnection(e.clientX, e.clientY),
    frames: connectFrames.current,
  };

  return { gesture, startConnectionDrag, createConnectedNode, closeConnectionMenu };
}
