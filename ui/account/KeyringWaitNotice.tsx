import { Alert, Button } from 'antd';
import { useEffect, useState } from 'react';

import { t, useResolvedLanguage } from '../app/i18n';
import { continueWithoutKeyring, onKeyringWait } from '../shell/secrets';

/**
 * Shown while a keyring call has waited for more than a few seconds: the desktop's keyring may
 * be asking for a password in a window behind this one. Offers to go on without saving.
 */
export function KeyringWaitNotice() {
  const [waiting, setWaiting] = useState(false);
  useResolvedLanguage();
  useEffect(() => onKeyringWait(setWaiting), []);
  if (!waiting) return null;
  return (
    <div className="pointer-events-none fixed inset-x-0 top-4 z-[2000] flex justify-center px-4">
      <Alert
        role="status"
        data-testid="keyring-wait"
        className="pointer-events-auto max-w-[560px] shadow-md"
        type="info"
        showIcon
        message={t('common.keyringWaiting')}
        description={t('common.keyringContinueHint')}
        action={
          <Button size="small" onClick={continueWithoutKeyring} data-testid="keyring-continue">
            {t('common.keyringContinue')}
          </Button>
        }
      />
    </div>
  );
}
