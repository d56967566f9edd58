// A keyboard shortcuts dialog: its rows as key caps joined by "+", or as one label each.
import { Modal } from 'antd';
import { Fragment } from 'react';
import { useTranslation } from 'react-i18next';

import { useCanvasColors } from '../../canvas/palette';
import { shortcutKeyText, shortcutLabel, type ShortcutRow } from './shortcutRows';

export interface ShortcutsDialogProps {
  open: boolean;
  rows: readonly ShortcutRow[];
  /** "caps": each key a key cap; "label": the keys as one text. */
  look: 'caps' | 'label';
  name: string;
  onClose(): void;
}

export function ShortcutsDialog({ open, rows, look, name, onClose }: ShortcutsDialogProps) {
  const { t } = useTranslation();
  const colors = useCanvasColors();
  return (
    <Modal open={open} centered footer={null} title={t('canvas.shortcuts')} onCancel={onClose} width={520} destroyOnHidden>
      <div data-shortcuts-dialog={name} data-canvas-no-zoom data-canvas-shortcuts-ignore className="flex flex-col">
        {rows.map((row, i) => (
          <div key={i} data-shortcut-row className="flex items-center justify-between gap-4 border-b py-2 last:border-b-0" style={{ borderColor: colors.node.stroke }}>
            <span className="flex flex-wrap items-center gap-1" data-shortcut-keys>
              {look === 'label' ? (
                <span className="text-[13px]">{shortcutLabel(row, t)}</span>
              ) : (
                row.keys.map((k, j) => (
                  <Fragment key={j}>
                    {j > 0 && (
                      <span aria-hidden className="text-xs" style={{ color: colors.node.muted }}>
                        +
                      </span>
                    )}
                    <kbd
                      className="rounded-md border px-1.5 py-0.5 font-sans text-xs shadow-[0_1px_0_rgba(0,0,0,0.15)]"
                      style={{ borderColor: colors.node.stroke, background: colors.node.fill, color: colors.node.text }}
                    >
                      {shortcutKeyText(k, t)}
                    </kbd>
                  </Fragment>
                ))
              )}
            </span>
            <span className="text-right text-[13px]" data-shortcut-description style={{ color: colors.node.muted }}>
              {t(row.description)}
            </span>
          </div>
        ))}
      </div>
    </Modal>
  );
}
