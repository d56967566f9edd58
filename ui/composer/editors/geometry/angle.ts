// The camera-angle settings and the CSS that previews them (direction only).
import type { CameraAngleSettings } from '../../../canvas/generation/runConfig';

export type CameraAngle = CameraAngleSettings;
export const defaultCameraAngle: CameraAngle = { horizontalAngle: 0, pitchAngle: 9, cameraDistance: 4.8, wideAngle: false };

export function anglePreviewTransform(a: CameraAngle): string {
  const s = Math.min(1.08, Math.max(0.72, 1.08 - 0.035 * a.cameraDistance - (a.wideAngle ? 0.08 : 0)));
  const n = (v: number) => Number(v.toFixed(4)) + 0;
  return `perspective(520px) rotateY(${n(-0.45 * a.horizontalAngle)}deg) rotateX(${n(0.35 * a.pitchAngle)}deg) scale(${n(s)})`;
}
