// The settings chunk: the dialog's frame and the "/config" page share the panel, so both load
// this one module the first time either is shown.
import { Modal } from 'antd';
import { useTranslation } from 'react-i18next';

import { useAiConfigStore } from '../../ai/aiConfigStore';
import { settlePreferenceFields } from './settlePreferences';
import { SettingsPanel } from './SettingsPanel';

// Keys pressed in the dialog belong to it: over a canvas, Delete on a focused tab must not
// delete the selected nodes, nor the wheel zoom the canvas behind.
const keepCanvasOut = { 'data-canvas-shortcuts-ignore': '', 'data-canvas-no-zoom': '' };

export function SettingsDialogFrame() {
  const { t } = useTranslation();
  const open = useAiConfigStore((s) => s.isConfigOpen);
  const tab = useAiConfigStore((s) => s.configTab);
  const close = () => {
    settlePreferenceFields();
    useAiConfigStore.getState().setConfigDialogOpen(false);
  };
  return (
    <Modal
      open={open}
      width={980}
      centered
      footer={null}
      destroyOnHidden
      onCancel={close}
      wrapProps={keepCanvasOut}
      modalRender={(node) => (
        <div data-settings-dialog {...keepCanvasOut}>
          {node}
        </div>
      )}
      title={
        <div className="flex flex-col gap-0.5">
          <span>{t('config.title')}</span>
          <span className="text-xs text-muted-foreground" style={{ fontWeight: 400 }}>{t('config.modalDescription')}</span>
        </div>
      }
      styles={{ body: { maxHeight: '72vh', overflowY: 'auto' } }}
    >
      <SettingsPanel showDoneButton initialTab={tab} />
    </Modal>
  );
}

export function SettingsPage() {
  const { t } = useTranslation();
  return (
    <div data-settings-page className="h-full overflow-y-auto">
      <div className="mx-auto flex w-full flex-col gap-2 px-4 py-4" style={{ maxWidth: '72rem' }}>
        <h1 className="m-0 text-2xl font-semibold">{t('config.title')}</h1>
        <p className="m-0 text-sm text-muted-foreground">{t('config.description')}</p>
        <SettingsPanel />
      </div>
    </div>
  );
}
