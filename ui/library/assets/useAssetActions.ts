// What the page's buttons do to one asset: copy, download and delete with confirmation.
import { App as AntdApp } from 'antd';
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';

import { copyWithNotice } from '../../app/copyWithNotice';
import { useAssetStore, type AssetItem, type ImageAssetData, type TextAssetData, type VideoAssetData } from '../../canvas-model/assetStore';
import { downloadMedia } from '../archives/downloads';
import { messageOf } from '../../shell/bridge';
import { assetDownloadName } from './assetPageRules';

export const assetDownloadTexts = { done: '已下载到本地下载文件夹', failed: '下载失败' };

export function useAssetActions() {
  const { t } = useTranslation();
  const { message, modal } = AntdApp.useApp();
  return useMemo(
    () => ({
      copy: (asset: AssetItem) => copyWithNotice(String((asset.data as TextAssetData).content ?? ''), t('assets.textCopied'), message),
      async download(asset: AssetItem) {
        const linked = (await useAssetStore.mediaLinks.linked(asset.id)) ?? asset;
        const data = linked.data as ImageAssetData & VideoAssetData;
        try {
          await downloadMedia({ kind: linked.kind, storageKey: data.storageKey, url: linked.kind === 'video' ? data.url : data.dataUrl, filename: assetDownloadName(linked) });
          void message.success(assetDownloadTexts.done);
        } catch (error) {
          void message.error(messageOf(error) || assetDownloadTexts.failed);
        }
      },
      remove(asset: AssetItem) {
        modal.confirm({
          title: t('assets.deleteTitle'),
          content: t('assets.deleteConfirm', { name: asset.title }),
          okText: t('common.delete'),
          okButtonProps: { danger: true, 'data-action': 'confirm-delete' },
          cancelText: t('common.cancel'),
          onOk: () => {
            useAssetStore.getState().removeAsset(asset.id);
            void message.success(t('assets.deleted'));
          },
        });
      },
    }),
    [message, modal, t],
  );
}
