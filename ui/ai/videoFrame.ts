// One still frame of a video, for the canvas's frame captures.
export type VideoFrame = 'first' | 'last' | 'current';

/** One frame of a video as a PNG, read through a hidden video element. */
export function readVideoFrame(videoUrl: string, which: VideoFrame, time = 0): Promise<Blob> {
  return new Promise<Blob>((resolve, reject) => {
    const video = document.createElement('video');
    video.crossOrigin = 'anonymous';
    video.muted = true;
    video.playsInline = true;
    video.preload = 'auto';
    const cleanup = () => {
      video.onloadedmetadata = null;
      video.onloadeddata = null;
      video.onseeked = null;
      video.onerror = null;
      video.removeAttribute('src');
      video.load();
    };
    const fail = (text: string) => {
      cleanup();
      reject(new Error(text));
    };
    const capture = () => {
      const canvas = document.createElement('canvas');
      canvas.width = video.videoWidth;
      canvas.height = video.videoHeight;
      const context = canvas.getContext('2d');
      if (!context || !canvas.width || !canvas.height) return fail('Failed to capture video frame');
      context.drawImage(video, 0, 0, canvas.width, canvas.height);
      canvas.toBlob((blob) => {
        cleanup();
        if (blob) resolve(blob);
        else reject(new Error('Failed to capture video frame'));
      }, 'image/png');
    };
    video.onerror = () => fail('Failed to read video frame');
    video.onloadedmetadata = () => {
      const end = Math.max(0, (Number.isFinite(video.duration) ? video.duration : 0) - 0.001);
      const target = which === 'first' ? 0 : which === 'last' ? end : Math.min(Math.max(0, time), end);
      if (target > 0) {
        video.onseeked = capture;
        video.currentTime = target;
      } else if (video.readyState >= 2) {
        capture();
      } else {
        video.onloadeddata = capture;
      }
    };
    video.src = videoUrl;
  });
}
