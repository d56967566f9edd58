// The update dialog's own texts, chosen by the interface language.
import type { Language } from '../../app/i18n';

const en = {
  title: 'Velmora Canvas Update',
  checking: 'Checking for updates...',
  current: 'Current',
  latest: 'New version',
  available: 'A new version is ready',
  availableDescription: 'The update will download, install, and restart automatically. Your local canvases and assets will remain intact.',
  notes: "What's new",
  noNotes: 'Improvements and bug fixes',
  later: 'Later',
  install: 'Update now',
  downloading: 'Downloading update',
  downloadingHint: 'Keep your network connected. You can continue viewing this page during the download.',
  installing: 'Installing. Velmora Canvas will restart automatically...',
  upToDate: 'You are using the latest version',
  retry: 'Check again',
  close: 'Close',
  failed: 'Update check failed',
  failedHint: 'The update server is temporarily unavailable. You can continue using the canvas and try again later.',
  signed: 'Update package verified with the Velmora signature',
};

export type UpdateDialogTexts = typeof en;

const zh: UpdateDialogTexts = {
  title: 'Velmora画布更新',
  checking: '正在检查新版本...',
  current: '当前版本',
  latest: '新版本',
  available: '新版本已经准备好',
  availableDescription: '更新会自动下载、安装并重启画布，你的本地画布和素材不会被删除。',
  notes: '本次更新',
  noNotes: '功能优化与问题修复',
  later: '稍后更新',
  install: '立即更新',
  downloading: '正在下载更新',
  downloadingHint: '请保持网络连接，下载期间可以继续查看当前页面。',
  installing: '正在安装，即将自动重启...',
  upToDate: '当前已经是最新版本',
  retry: '重新检查',
  close: '关闭',
  failed: '更新检查失败',
  failedHint: '暂时无法连接更新服务器，不影响继续使用画布。请稍后重试。',
  signed: '更新包经过 Velmora 签名验证',
};

export function updateDialogTexts(language: Language): UpdateDialogTexts {
  return language === 'zh-CN' ? zh : en;
}
