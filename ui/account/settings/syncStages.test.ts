import { describe, expect, it } from 'vitest';

import { i18n } from '../../app/i18n';
import { syncStagePercent, syncStageStatus, syncStageText } from './syncStages';

const en = i18n.getFixedT('en-US');
const zh = i18n.getFixedT('zh-CN');

describe('syncStageText', () => {
  it.each([
    ['等待同步', 'Waiting', '等待同步'],
    ['读取远端清单', 'Reading remote manifest', '读取远端清单'],
    ['检查缺失媒体', 'Checking for missing media', '检查缺失媒体'],
    ['上传媒体 1.5KB', 'Uploading media 1.5KB', '上传媒体 1.5KB'],
    ['上传清单 820B', 'Uploading manifest 820B', '上传清单 820B'],
    ['完成', 'Complete', '完成'],
    ['同步完成', 'Sync complete', '同步完成'],
    ['WebDAV authentication failed. Check the username, password, or app password.', 'WebDAV authentication failed. Check the username, password, or app password.', 'WebDAV authentication failed. Check the username, password, or app password.'],
    ['上传媒体', '上传媒体', '上传媒体'],
  ])('%s', (stage, english, chinese) => {
    expect(syncStageText(stage, en)).toBe(english);
    expect(syncStageText(stage, zh)).toBe(chinese);
  });
});

describe('syncStagePercent and syncStageStatus', () => {
  it.each([
    ['success beats any count', { stage: '完成', current: 0, total: 3, status: 'success' }, 100, 'success'],
    ['a count, rounded', { stage: '检查本地媒体', current: 1, total: 3, status: 'active' }, 33, 'active'],
    ['a count never passes 100', { stage: '下载媒体', current: 5, total: 4, status: 'active' }, 100, 'active'],
    ['a failure fills the bar', { stage: 'boom', current: 0, total: 0, status: 'exception' }, 100, 'exception'],
    ['waiting', { stage: '等待同步', current: 0, total: 0, status: 'normal' }, 0, 'normal'],
    ['reading the manifest', { stage: '读取远端清单', current: 0, total: 0, status: 'active' }, 12, 'active'],
    ['writing the merge', { stage: '写入本地合并结果', current: 0, total: 0, status: 'active' }, 58, 'active'],
    ['nothing to send', { stage: '媒体无需上传', current: 1, total: 0, status: 'active' }, 74, 'active'],
    ['the manifest with its size', { stage: '上传清单 2.0KB', current: 0, total: 0, status: 'active' }, 90, 'active'],
    ['another active stage', { stage: '等待本地数据加载', current: 0, total: 0, status: 'active' }, 30, 'active'],
    ['an unknown state', { stage: 'x', current: 0, total: 0, status: 'paused' }, 0, 'normal'],
  ])('%s', (_case, entry, percent, status) => {
    expect(syncStagePercent(entry as never)).toBe(percent);
    expect(syncStageStatus(entry as never)).toBe(status);
  });
});
