// The utilities only the studio pages use, built into their route chunks' styles so the first
// chunk's stylesheet does not grow with them. Same theme; no base styles (the page has them).
import base from './tailwind.config.js';

/** @type {import('tailwindcss').Config} */
export default {
  ...base,
  content: { relative: true, files: ['./ui/studios/**/*.{ts,tsx}'] },
  corePlugins: { preflight: false },
};
