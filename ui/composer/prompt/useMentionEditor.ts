// Binds a MentionEditorController to a React-rendered editable element. The controller is made
// once per element; its callbacks always reach the latest props.
import { useCallback, useEffect, useRef, useState } from 'react';
import { closedMenu, MentionEditorController, type MentionEditorConfig, type MentionMenuState } from './MentionEditorController';

export function useMentionEditor<C>(config: Omit<MentionEditorConfig<C>, 'onMenuChange'>) {
  const latest = useRef(config);
  latest.current = config;
  const controller = useRef<MentionEditorController<C> | null>(null);
  const [menu, setMenu] = useState<MentionMenuState<C>>(closedMenu);
  const [element, setElement] = useState<HTMLDivElement | null>(null);

  useEffect(() => {
    if (!element) return;
    const c = new MentionEditorController<C>(element, {
      chipAttribute: latest.current.chipAttribute,
      trackCaretRect: latest.current.trackCaretRect,
      serialize: (root) => latest.current.serialize(root),
      candidates: () => latest.current.candidates(),
      filter: (all, q) => latest.current.filter(all, q),
      createChip: (cand) => latest.current.createChip(cand),
      onChange: (text) => latest.current.onChange(text),
      onSubmit: latest.current.onSubmit ? () => latest.current.onSubmit?.() : undefined,
      onMenuChange: setMenu,
    });
    controller.current = c;
    return () => {
      c.destroy();
      controller.current = null;
    };
  }, [element]);

  const hasSubmit = Boolean(config.onSubmit);
  useEffect(() => {
    controller.current?.update({ onSubmit: hasSubmit ? () => latest.current.onSubmit?.() : undefined });
  }, [hasSubmit, element]);

  const ref = useCallback((el: HTMLDivElement | null) => setElement(el), []);
  /** What a menu row does: a press picks it, hovering makes it the active row. */
  const rowHandlers = {
    onPick: (i: number) => controller.current?.pick(i),
    onHover: (i: number) => controller.current?.setActive(i),
  };
  return { ref, element, controller, menu, rowHandlers };
}
