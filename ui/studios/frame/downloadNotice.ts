import { downloadMedia, type DownloadRequest } from '../../library/archives/downloads';

// Fixed texts, in Chinese whatever the language.
export const studioDownloadTexts = { done: '已下载到本地下载文件夹', failed: '下载失败' } as const;

/** Downloads into the Downloads folder and tells how it went. */
export async function downloadWithNotice(request: DownloadRequest, notices: { success(text: string): void; error(text: string): void }): Promise<void> {
  try {
    await downloadMedia(request);
    notices.success(studioDownloadTexts.done);
  } catch (error) {
    notices.error((error instanceof Error && error.message) || (typeof error === 'string' && error) || studioDownloadTexts.failed);
  }
}
