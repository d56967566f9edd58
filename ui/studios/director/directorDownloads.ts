// Export of a project and download of a shot's video, with their notices.
import { downloadNotices } from '../../canvas/node-actions/downloads';
import { downloadMedia, saveBlobToDownloads } from '../../library/archives/downloads';
import { failureText, studioNotice } from '../shared/studioNotices';
import type { DirectorProject, DirectorShot } from './directorModel';

export const directorExportedText = '已导出到下载文件夹';

/** The project as held, URLs and storage keys included, no media embedded. */
export function directorExportFile(project: DirectorProject): { blob: Blob; name: string } {
  return {
    blob: new Blob([JSON.stringify(project, null, 2)], { type: 'application/json' }),
    name: `${project.title || 'director-project'}.json`,
  };
}

export async function exportDirectorProject(project: DirectorProject): Promise<void> {
  try {
    const { blob, name } = directorExportFile(project);
    await saveBlobToDownloads(blob, name);
    studioNotice.success(directorExportedText);
  } catch (error) {
    studioNotice.error(failureText(error, '导出失败'));
  }
}

export async function downloadShotVideo(shot: DirectorShot): Promise<void> {
  if (!shot.output) return;
  try {
    await downloadMedia({ kind: 'video', storageKey: shot.output.storageKey, url: shot.output.url, filename: `${shot.title || 'shot'}.mp4` });
    studioNotice.success(downloadNotices.done);
  } catch (error) {
    studioNotice.error(failureText(error, downloadNotices.failed));
  }
}
