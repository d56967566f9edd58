// The channels tab: what the account synced, and the two account actions. The channels are the
// account's; nothing here adds or edits one. Its texts are fixed Chinese.
import { App as AntdApp, Button } from 'antd';
import { LogOut, RefreshCw } from 'lucide-react';

import { useAiConfigStore } from '../../ai/aiConfigStore';
import { cleanChannelName } from '../../ai/modelRouting';
import { useSessionStore } from '../sessionStore';
import { channelCapabilityLines } from './channelNotes';
import { channelSummary, managedChannels, maskApiKey } from './settingsRules';

export function AccountChannelsPanel() {
  const { message } = AntdApp.useApp();
  const config = useAiConfigStore((s) => s.config);
  const email = useSessionStore((s) => s.session?.user.email);
  const syncing = useSessionStore((s) => s.syncingModels);
  const syncedAt = useSessionStore((s) => s.modelsSyncedAt);
  const syncError = useSessionStore((s) => s.modelSyncError);
  const channels = managedChannels(config);
  const summary = channelSummary(config);

  const refresh = async () => {
    const ok = await useSessionStore.getState().syncModels();
    if (ok) {
      void message.success(`已同步 ${managedChannels(useAiConfigStore.getState().config).length} 个渠道`);
    } else {
      void message.error(useSessionStore.getState().modelSyncError || '刷新失败，请检查 Velmora 账号和网络连接');
    }
  };
  const signOut = async () => {
    // Closed first, so the dialog does not open again over the next sign-in.
    useAiConfigStore.getState().setConfigDialogOpen(false);
    await useSessionStore.getState().logout();
  };

  return (
    <section data-account-channels className="flex flex-col gap-4">
      <div>
        <h3 className="m-0 text-base font-semibold">Velmora 账号渠道</h3>
        <p className="m-0 mt-1 text-sm text-muted-foreground">当前下载版由 Velmora 账号统一管理模型、额度和渠道，不需要在这里填写上游 API Key。</p>
        {email && (
          <p data-signed-in-as className="m-0 mt-1 text-sm">
            {`已登录：${email}`}
          </p>
        )}
      </div>
      <p data-channel-summary className="m-0 text-sm">
        {`已同步：${summary.channels} 个渠道，${summary.keys} 把密钥，${summary.models} 个渠道模型`}
        {syncedAt !== 0 && ` · ${new Date(syncedAt).toLocaleString('zh-CN')}`}
      </p>
      {channels.length > 0 && (
        <div role="list" className="flex flex-col gap-2">
          {channels.map((channel) => (
            <div role="listitem" key={channel.id} data-channel-row={channel.id} className="flex items-start gap-3 rounded-lg border border-border px-3 py-2">
              <div className="min-w-0 flex-1">
                <div className="flex flex-wrap items-baseline gap-2">
                  <span className="font-medium">{cleanChannelName(channel.name)}</span>
                  <span data-channel-key className="font-mono text-xs text-muted-foreground">
                    {maskApiKey(channel.apiKeys[0] ?? '')}
                  </span>
                </div>
                {channelCapabilityLines(channel).map((line, i) => (
                  <p key={i} data-channel-line className="m-0 mt-1 break-words text-xs text-muted-foreground">
                    {line}
                  </p>
                ))}
              </div>
              <span data-channel-model-count className="shrink-0 text-xs text-muted-foreground">{`${channel.models.length} 个模型`}</span>
            </div>
          ))}
        </div>
      )}
      {syncError && (
        <p data-channel-sync-error className="m-0 text-sm text-red-600">
          {`上次刷新失败：${syncError}`}
        </p>
      )}
      <div className="flex flex-wrap gap-2">
        <Button
          type="primary"
          data-refresh-channels
          disabled={syncing}
          aria-busy={syncing}
          icon={<RefreshCw size={14} aria-hidden className={syncing ? 'animate-spin' : undefined} />}
          onClick={() => void refresh()}
        >
          刷新渠道和密钥
        </Button>
        <Button danger data-sign-out icon={<LogOut size={14} aria-hidden />} onClick={() => void signOut()}>
          退出 Velmora 账号
        </Button>
      </div>
    </section>
  );
}
