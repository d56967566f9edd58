import { downloadNotices } from '../../canvas/node-actions/downloads';
import { downloadMedia } from '../../library/archives/downloads';
import { failureText, studioNotice } from '../shared/studioNotices';
import type { CreativeItem } from './ecommerceModel';

export async function downloadCreative(item: CreativeItem): Promise<void> {
  if (!item.output) return;
  const { type, storageKey, url } = item.output;
  try {
    await downloadMedia({ kind: type, storageKey, url, filename: `${item.id}.${type === 'video' ? 'mp4' : 'png'}` });
    studioNotice.success('已下载到本地下载文件夹');
  } catch (error) {
    studioNotice.error(failureText(error, downloadNotices.failed));
  }
}
