// Opening a project into the page's editing state, the autosave and the undo history.
import { startTransition, useCallback, useEffect, useRef, useState } from 'react';

import { useCanvasStore } from '../canvas-model/canvasStore';
import { onProjectsReplaced } from '../canvas-model/projectReplacements';
import type { CanvasProject, ViewTransform } from '../canvas-model/types';
import { EditHistory, sameSnapshot, type CanvasSnapshot, type HistoryScheduler } from './editHistory';
import { markInterruptedRuns, restoreChatSessions, restoreNodeMedia } from './projectOpening';

export const viewportSaveDelayMs = 500;

export interface OpenedProject extends CanvasSnapshot {
  viewport: ViewTransform;
}

export interface ProjectSessionOptions {
  routeId: string | undefined;
  snapshot: CanvasSnapshot;
  viewport: ViewTransform;
  /** True from the press that starts a node drag to its release. */
  dragging: boolean;
  /** True while changes gather into one step without being a drag: a resize, a run under way. */
  holdRecording?: boolean;
  /** The setting the latest change edited, taken once (see `EditHistory.observe`). */
  takeStepKey?: () => string | undefined;
  /** Puts an opened project into the editing state. */
  onOpened(project: OpenedProject): void;
  /** Puts a snapshot of the history back; the page also clears selection and menus. */
  /** Shows a history step; returns the snapshot shown when it had to differ. */
  onRestore(snapshot: CanvasSnapshot): CanvasSnapshot | void;
  onMissing(): void;
  scheduler?: HistoryScheduler;
}

export function useProjectSession(o: ProjectSessionOptions) {
  const hydrated = useCanvasStore((s) => s.hydrated);
  const [loaded, setLoaded] = useState(false);
  const [flags, setFlags] = useState({ canUndo: false, canRedo: false });
  // The project whose content the editing state holds. Saves go here, never to the route's id,
  // which may already name the next project while the state still holds this one.
  const loadedIdRef = useRef<string | undefined>(undefined);
  const latest = useRef(o);
  latest.current = o;
  const historyRef = useRef<EditHistory | null>(null);
  if (!historyRef.current) historyRef.current = new EditHistory((s) => latest.current.onRestore(s), setFlags, o.scheduler);
  const history = historyRef.current;
  const viewportSave = useRef<{ id: string; timer: ReturnType<typeof setTimeout> } | null>(null);
  const lastSavedViewport = useRef<ViewTransform | undefined>(undefined);
  const viewportRef = useRef(o.viewport);
  viewportRef.current = o.viewport;
  const openToken = useRef(0);
  // A project that fails to open is thrown while rendering, so the route's error screen shows it
  // instead of a canvas that never loads and a rejection nobody handles.
  const [openFailure, setOpenFailure] = useState<{ error: unknown } | null>(null);
  if (openFailure) throw openFailure.error;
  // The state as opening left it: saving it back changes nothing the user made.
  const openedRef = useRef<CanvasSnapshot | undefined>(undefined);
  // A newer version put in from outside (a sync) is opened like any project, so the editing
  // state never writes its older copy back over it.
  const [replaced, setReplaced] = useState(0);
  useEffect(
    () =>
      onProjectsReplaced((ids) => {
        const id = loadedIdRef.current;
        if (id && ids.has(id)) setReplaced((n) => n + 1);
      }),
    [],
  );

  const writeViewport = (id: string) => {
    viewportSave.current = null;
    lastSavedViewport.current = viewportRef.current;
    useCanvasStore.getState().updateProject(id, { viewport: viewportRef.current });
  };
  const flushViewportSave = () => {
    const pending = viewportSave.current;
    if (!pending) return;
    clearTimeout(pending.timer);
    writeViewport(pending.id);
  };

  useEffect(() => {
    if (!hydrated) return;
    // A pan that had not been saved yet belongs to the project that is being left.
    flushViewportSave();
    history.dispose();
    loadedIdRef.current = undefined;
    setLoaded(false);
    const token = ++openToken.current;
    const project: CanvasProject | undefined = o.routeId ? useCanvasStore.getState().openProject(o.routeId) : undefined;
    if (!project) {
      latest.current.onMissing();
      return;
    }
    (async () => {
      const [nodes, chatSessions] = await Promise.all([restoreNodeMedia(markInterruptedRuns(project.nodes ?? [])), restoreChatSessions(project.chatSessions)]);
      // Another id was opened meanwhile: this result belongs to nobody.
      if (token !== openToken.current) return;
      const opened: OpenedProject = {
        nodes,
        connections: project.connections ?? [],
        chatSessions,
        activeChatId: project.activeChatId ?? null,
        backgroundMode: project.backgroundMode ?? 'lines',
        showImageInfo: project.showImageInfo ?? false,
        viewport: project.viewport ?? { x: 0, y: 0, k: 1 },
      };
      lastSavedViewport.current = opened.viewport;
      openedRef.current = opened;
      // Rendered in slices: a large project's first render would hold the page's one thread for
      // a second or more, and whatever else is under way (plug-ins starting, stored reads) would
      // land only after it, a frame later.
      startTransition(() => {
        latest.current.onOpened(opened);
        history.reset(opened);
        loadedIdRef.current = project.id;
        setLoaded(true);
      });
    })().catch((error: unknown) => {
      if (token === openToken.current) setOpenFailure({ error });
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [hydrated, o.routeId, replaced]);

  // Autosave of the six snapshot parts, at once; the store delays its own write.
  const s = o.snapshot;
  useEffect(() => {
    const id = loadedIdRef.current;
    if (!loaded || !id || o.dragging) return;
    const opened = openedRef.current;
    const asOpened = opened !== undefined && sameSnapshot(opened, s);
    useCanvasStore.getState().updateProject(
      id,
      {
        nodes: s.nodes,
        connections: s.connections,
        chatSessions: s.chatSessions,
        activeChatId: s.activeChatId,
        backgroundMode: s.backgroundMode,
        showImageInfo: s.showImageInfo,
      },
      { touch: !asOpened },
    );
  }, [loaded, o.dragging, s.nodes, s.connections, s.chatSessions, s.activeChatId, s.backgroundMode, s.showImageInfo]);

  useEffect(() => {
    if (!loaded) return;
    history.observe(s, o.dragging || Boolean(o.holdRecording), latest.current.takeStepKey?.());
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [loaded, o.dragging, o.holdRecording, s.nodes, s.connections, s.chatSessions, s.activeChatId, s.backgroundMode, s.showImageInfo]);

  useEffect(() => {
    const id = loadedIdRef.current;
    if (!loaded || !id || o.viewport === lastSavedViewport.current) return;
    if (viewportSave.current) clearTimeout(viewportSave.current.timer);
    viewportSave.current = { id, timer: setTimeout(() => writeViewport(id), viewportSaveDelayMs) };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [loaded, o.viewport]);

  useEffect(
    () => () => {
      if (viewportSave.current) clearTimeout(viewportSave.current.timer);
      viewportSave.current = null;
      history.dispose();
      openToken.current += 1;
    },
    [history],
  );

  const undo = useCallback(() => loadedIdRef.current && history.undo(), [history]);
  const redo = useCallback(() => loadedIdRef.current && history.redo(), [history]);
  return { loaded, loadedId: loadedIdRef.current, history, canUndo: flags.canUndo, canRedo: flags.canRedo, undo, redo };
}
