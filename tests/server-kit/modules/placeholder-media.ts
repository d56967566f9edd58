// Small generated media that say plainly they are placeholders: a PNG with the word drawn on
// it, a WAV of two short beeps, a one-second MP4 (ffmpeg, when installed) and a short text.

import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import * as zlib from 'node:zlib';

// 5 x 7 capitals, enough for the one word we draw.
const GLYPHS: Record<string, string[]> = {
  P: ['####.', '#...#', '#...#', '####.', '#....', '#....', '#....'],
  L: ['#....', '#....', '#....', '#....', '#....', '#....', '#####'],
  A: ['.###.', '#...#', '#...#', '#####', '#...#', '#...#', '#...#'],
  C: ['.###.', '#...#', '#....', '#....', '#....', '#...#', '.###.'],
  E: ['#####', '#....', '#....', '####.', '#....', '#....', '#####'],
  H: ['#...#', '#...#', '#...#', '#####', '#...#', '#...#', '#...#'],
  O: ['.###.', '#...#', '#...#', '#...#', '#...#', '#...#', '.###.'],
  D: ['####.', '#...#', '#...#', '#...#', '#...#', '#...#', '####.'],
  R: ['####.', '#...#', '#...#', '####.', '#.#..', '#..#.', '#...#'],
};

export const PLACEHOLDER_WORD = 'PLACEHOLDER';

function chunk(type: string, data: Buffer): Buffer {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(zlib.crc32(Buffer.concat([head.subarray(4), data])) >>> 0, 0);
  return Buffer.concat([head, data, crc]);
}

/** Encodes 8-bit RGB pixels (row-major, 3 bytes each) as a PNG. */
export function encodePng(width: number, height: number, rgb: Uint8Array): Buffer {
  const stride = width * 3;
  const raw = Buffer.alloc((stride + 1) * height);
  for (let y = 0; y < height; y++) {
    raw[y * (stride + 1)] = 0; // filter: none
    raw.set(rgb.subarray(y * stride, (y + 1) * stride), y * (stride + 1) + 1);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 2; // colour type: RGB
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw, { level: 6 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const MAX_EDGE = 2048;

/** Reads "WxH" within sane bounds; anything else gives 1024 x 1024. */
export function placeholderSize(size: unknown): { width: number; height: number } {
  const m = typeof size === 'string' ? /^\s*(\d{2,5})\s*[xX]\s*(\d{2,5})\s*$/.exec(size) : null;
  if (!m) return { width: 1024, height: 1024 };
  const w = Number(m[1]);
  const h = Number(m[2]);
  const scale = Math.min(1, MAX_EDGE / Math.max(w, h));
  return { width: Math.max(16, Math.round(w * scale)), height: Math.max(16, Math.round(h * scale)) };
}

/** A grey PNG with a striped frame and the word PLACEHOLDER across it; `hue` tints it per image. */
export function placeholderPng(width: number, height: number, hue = 0): Buffer {
  const px = new Uint8Array(width * height * 3);
  const tint = [[60, 64, 72], [56, 70, 64], [72, 60, 66], [62, 62, 78]][hue % 4]!;
  const border = Math.max(4, Math.round(Math.min(width, height) / 24));
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 3;
      const edge = x < border || y < border || x >= width - border || y >= height - border;
      const stripe = edge && Math.floor((x + y) / border) % 2 === 0;
      const shade = stripe ? [230, 190, 40] : edge ? [30, 30, 30] : tint;
      px[i] = shade[0]!;
      px[i + 1] = shade[1]!;
      px[i + 2] = shade[2]!;
    }
  }
  const cols = PLACEHOLDER_WORD.length * 6 - 1;
  const cell = Math.max(1, Math.floor((width - 4 * border) / cols));
  const left = Math.floor((width - cols * cell) / 2);
  const top = Math.floor((height - 7 * cell) / 2);
  [...PLACEHOLDER_WORD].forEach((ch, n) => {
    GLYPHS[ch]!.forEach((row, gy) => {
      for (let gx = 0; gx < 5; gx++) {
        if (row[gx] !== '#') continue;
        for (let dy = 0; dy < cell; dy++) {
          const y = top + gy * cell + dy;
          if (y < 0 || y >= height) continue;
          for (let dx = 0; dx < cell; dx++) {
            const x = left + (n * 6 + gx) * cell + dx;
            if (x < 0 || x >= width) continue;
            px.fill(240, (y * width + x) * 3, (y * width + x) * 3 + 3);
          }
        }
      }
    });
  });
  return encodePng(width, height, px);
}

/** One second of mono 16-bit PCM: two short 660 Hz beeps, so it is audibly not speech. */
export function placeholderWav(sampleRate = 24000): Buffer {
  const samples = sampleRate;
  const data = Buffer.alloc(samples * 2);
  for (let i = 0; i < samples; i++) {
    const t = i / sampleRate;
    const on = (t > 0.1 && t < 0.3) || (t > 0.5 && t < 0.7);
    data.writeInt16LE(on ? Math.round(Math.sin(2 * Math.PI * 660 * t) * 8000) : 0, i * 2);
  }
  return encodeWav(data, sampleRate);
}

/** Wraps 16-bit mono PCM samples in a WAV header. */
export function encodeWav(data: Buffer, sampleRate: number): Buffer {
  const h = Buffer.alloc(44);
  h.write('RIFF', 0, 'latin1');
  h.writeUInt32LE(36 + data.length, 4);
  h.write('WAVEfmt ', 8, 'latin1');
  h.writeUInt32LE(16, 16);
  h.writeUInt16LE(1, 20); // PCM
  h.writeUInt16LE(1, 22); // mono
  h.writeUInt32LE(sampleRate, 24);
  h.writeUInt32LE(sampleRate * 2, 28);
  h.writeUInt16LE(2, 32);
  h.writeUInt16LE(16, 34);
  h.write('data', 36, 'latin1');
  h.writeUInt32LE(data.length, 40);
  return Buffer.concat([h, data]);
}

/** The text a placeholder reply streams; says what it is in both languages. */
export function placeholderText(prompt: string): string {
  const asked = prompt.replace(/\s+/g, ' ').trim().slice(0, 80);
  return [
    '【占位回答】这是本地替身服务生成的占位文本，没有调用任何模型。',
    '[Placeholder] This text comes from the local stand-in service; no model was called.',
    ...(asked ? [`收到的提示 / Prompt received: ${asked}`] : []),
  ].join('\n');
}

const run = promisify(execFile);

/**
 * A one-second 320 x 240 MP4 from ffmpeg's test pattern with "placeholder" written on it;
 * without the text filter it is the bare pattern. null when ffmpeg is missing or fails.
 */
export async function makePlaceholderMp4(): Promise<Buffer | null> {
  const dir = mkdtempSync(join(tmpdir(), 'velmora-placeholder-'));
  const out = join(dir, 'placeholder.mp4');
  const text = "drawtext=text='placeholder':fontsize=44:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=8:x=(w-tw)/2:y=(h-th)/2";
  const base = ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc=duration=1:size=320x240:rate=24'];
  const tail = ['-pix_fmt', 'yuv420p', '-movflags', '+faststart', out];
  const attempts = [
    [...base, '-vf', text, '-c:v', 'libx264', ...tail],
    [...base, '-c:v', 'libx264', ...tail],
    [...base, '-c:v', 'mpeg4', ...tail],
  ];
  try {
    for (const args of attempts) {
      try {
        await run('ffmpeg', args, { timeout: 20_000 });
        return readFileSync(out);
      } catch {
        // next, simpler attempt
      }
    }
    return null;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
