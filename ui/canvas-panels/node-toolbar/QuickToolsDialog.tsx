// "Customize toolbar": which quick tools the image-node toolbar shows. It edits the toolbar's
// working copy; only Save makes it the preference.
import { Button, Checkbox, Modal, Switch, Tag } from 'antd';
import { useTranslation } from 'react-i18next';

import { PreviewStrip } from './PreviewStrip';
import type { NodeToolItem } from './toolItems';

export interface QuickToolsDialogProps {
  open: boolean;
  tools: NodeToolItem[];
  selectedIds: string[];
  showLabels: boolean;
  /** The `more` chip shown at the end of the preview. */
  more: NodeToolItem;
  onToggle(id: string, on: boolean): void;
  onShowLabelsChange(on: boolean): void;
  onCancel(): void;
  onSave(): void;
}

export function QuickToolsDialog({ open, tools, selectedIds, showLabels, more, onToggle, onShowLabelsChange, onCancel, onSave }: QuickToolsDialogProps) {
  const { t } = useTranslation();
  const chosen = new Set(selectedIds);
  return (
    <Modal
      open={open}
      title={t('canvas.imageTools.customize')}
      width={760}
      centered
      keyboard={false}
      destroyOnHidden
      onCancel={onCancel}
      footer={
        <div className="flex items-center justify-between">
          <label className="flex items-center gap-2">
            <Switch data-quick-tools-labels checked={showLabels} onChange={onShowLabelsChange} />
            <span>{t('canvas.imageTools.showLabels')}</span>
          </label>
          <div className="flex gap-2">
            <Button onClick={onCancel}>{t('common.cancel')}</Button>
            <Button type="primary" data-quick-tools-save onClick={onSave}>
              {t('common.save')}
            </Button>
          </div>
        </div>
      }
    >
      <div data-quick-tools-dialog data-canvas-shortcuts-ignore className="flex flex-col gap-4">
        <p className="m-0 text-neutral-500">{t('canvas.imageTools.description')}</p>
        <section className="rounded-xl border border-neutral-200 p-3">
          <div className="mb-2 text-sm font-medium">{t('canvas.imageTools.preview')}</div>
          <PreviewStrip items={tools.filter((i) => chosen.has(i.id) && !i.unavailable)} more={more} showLabels={showLabels} />
        </section>
        <section>
          <div className="mb-2 flex items-center gap-2 text-sm font-medium">
            <span>{t('canvas.imageTools.quickTools')}</span>
            <Tag data-quick-tools-count>{`${tools.filter((i) => chosen.has(i.id)).length}/${tools.length}`}</Tag>
          </div>
          <Checkbox.Group
            className="grid w-full grid-cols-2 gap-2 md:grid-cols-3"
            value={selectedIds}
            onChange={(next) => {
              const now = new Set(next as string[]);
              for (const tool of tools) if (now.has(tool.id) !== chosen.has(tool.id)) onToggle(tool.id, now.has(tool.id));
            }}
          >
            {tools.map((tool) => (
              <Checkbox key={tool.id} value={tool.id} disabled={tool.unavailable}>
                <span data-quick-tool={tool.id} className="inline-flex items-center gap-1.5">
                  {tool.icon}
                  {tool.label}
                </span>
              </Checkbox>
            ))}
          </Checkbox.Group>
        </section>
      </div>
    </Modal>
  );
}
