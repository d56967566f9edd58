import type { App } from 'antd';

import { t } from '../../app/i18n';

type Modal = ReturnType<typeof App.useApp>['modal'];

/** The confirmation both studios ask before deleting logs. */
export function confirmDeleteLogs(modal: Modal, count: number, onOk: () => Promise<void> | void): void {
  modal.confirm({
    title: t('workbench.deleteLogs'),
    content: t('workbench.deleteLogsConfirm', { count }),
    okText: t('common.delete'),
    okButtonProps: { danger: true, 'data-testid': 'confirm-delete-logs' } as never,
    cancelText: t('common.cancel'),
    onOk,
  });
}
