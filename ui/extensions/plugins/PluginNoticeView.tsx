// Tells the user, after a reload that ended a frozen plug-in, what start-up did about it.
import { App as AntdApp, Button } from 'antd';
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';

import { usePluginNotices } from './pluginNotices';

export function PluginNoticeView() {
  const { t } = useTranslation();
  const { notification } = AntdApp.useApp();
  const notice = usePluginNotices((s) => s.notice);
  useEffect(() => {
    if (!notice) return;
    const key = 'plugin-start-notice';
    const dismiss = () => {
      notification.destroy(key);
      usePluginNotices.getState().dismiss();
    };
    if (notice.kind === 'disabled') {
      notification.warning({ key, message: t('canvas.plugins.frozenDisabled', { name: notice.name }), duration: 0, onClose: dismiss, props: { 'data-plugin-notice': 'disabled' } as object });
    } else {
      notification.warning({
        key,
        message: t('canvas.plugins.frozenPaused'),
        duration: 0,
        onClose: dismiss,
        props: { 'data-plugin-notice': 'paused' } as object,
        btn: (
          <Button
            type="primary"
            size="small"
            data-plugin-start
            onClick={() => {
              dismiss();
              notice.start();
            }}
          >
            {t('canvas.plugins.startPlugins')}
          </Button>
        ),
      });
    }
  }, [notice, notification, t]);
  return null;
}
