// Texts only Video Studio shows, added to the catalogue with its chunk, so the first chunk does
// not carry them.
import { i18n } from '../../app/i18n';

export const videoStudioTexts = {
  'zh-CN': { logUnsaved: '视频仍在生成，但生成记录未能保存；请在完成前保持程序打开' },
  'en-US': { logUnsaved: 'The video is still being generated, but its history record could not be saved. Keep the app open until it finishes.' },
} as const;

for (const [language, texts] of Object.entries(videoStudioTexts)) i18n.addResourceBundle(language, 'translation', { videoWorkbench: texts }, true, false);
