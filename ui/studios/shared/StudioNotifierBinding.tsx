import { App as AntdApp } from 'antd';
import { useEffect } from 'react';

import { setStudioNotifier } from './studioNotices';

/** Hands the app's toasts to the studio stores; they stay after the page goes, as the app does. */
export function StudioNotifierBinding() {
  const { message } = AntdApp.useApp();
  useEffect(() => {
    setStudioNotifier({
      success: (text) => void message.success(text),
      error: (text) => void message.error(text),
      info: (text) => void message.info(text),
      warning: (text) => void message.warning(text),
    });
  }, [message]);
  return null;
}
