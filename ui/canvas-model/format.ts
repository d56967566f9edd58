import { t } from '../app/i18n';

const byteUnits = ['B', 'KB', 'MB', 'GB'];

export function formatBytes(n: number): string {
  if (!Number.isFinite(n) || n <= 0) return '';
  let value = n;
  let unit = 0;
  while (value >= 1024 && unit < byteUnits.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const text = value >= 10 || unit === 0 ? value.toFixed(0) : value.toFixed(1);
  return `${text} ${byteUnits[unit]}`;
}

export function formatDuration(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  const minutes = Math.floor(total / 60);
  const seconds = total % 60;
  if (minutes > 0) {
    return t('common.durationMinutes', { minutes, seconds: String(seconds).padStart(2, '0') });
  }
  return t('common.durationSeconds', { seconds });
}

export function estimateDataUrlBytes(dataUrl: string): number {
  const comma = dataUrl.indexOf(',');
  if (comma < 0) return 0;
  const payload = dataUrl.slice(comma + 1);
  const padding = payload.endsWith('==') ? 2 : payload.endsWith('=') ? 1 : 0;
  return Math.max(0, Math.floor((payload.length * 3) / 4) - padding);
}

export function readBlobAsDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(new Error(t('common.imageReadFailed')));
    reader.readAsDataURL(blob);
  });
}

export const imageInfoTimeoutMs = 3000;

function mimeOfDataUrl(dataUrl: string): string | undefined {
  if (!dataUrl.startsWith('data:')) return undefined;
  const end = dataUrl.indexOf(';');
  return end > 5 ? dataUrl.slice(5, end) : undefined;
}

/** Natural size and type of an image URL; never rejects, 1024 for an unknown side. */
export function readImageInfo(dataUrl: string): Promise<{ width: number; height: number; mimeType: string }> {
  const mimeType = mimeOfDataUrl(dataUrl) ?? 'image/png';
  return new Promise((resolve) => {
    const image = new Image();
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      image.onload = null;
      image.onerror = null;
      resolve({ width: image.naturalWidth || 1024, height: image.naturalHeight || 1024, mimeType });
    };
    const timer = setTimeout(finish, imageInfoTimeoutMs);
    image.onload = finish;
    image.onerror = finish;
    image.src = dataUrl;
  });
}

export function dataUrlToFile({ dataUrl, name, type }: { dataUrl: string; name?: string; type?: string }): File {
  const comma = dataUrl.indexOf(',');
  const head = comma < 0 ? dataUrl : dataUrl.slice(0, comma);
  const payload = comma < 0 ? '' : dataUrl.slice(comma + 1);
  const marker = head.indexOf(';base64');
  const headType = head.startsWith('data:') && marker > 5 ? head.slice(5, marker) : '';
  const binary = payload ? atob(payload) : '';
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return new File([bytes], name || 'reference.png', { type: headType || type || 'image/png' });
}
