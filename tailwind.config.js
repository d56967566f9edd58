/** @type {import('tailwindcss').Config} */
const colour = (name) => `var(--${name})`;

export default {
  darkMode: 'class',
  // The studios' classes go into their own chunk's styles (tailwind.studios.js), not the first chunk's.
  content: { relative: true, files: ['./ui/**/*.{html,ts,tsx}', '!./ui/studios/**'] },
  theme: {
    extend: {
      colors: {
        background: colour('background'),
        foreground: colour('foreground'),
        card: { DEFAULT: colour('card'), foreground: colour('card-foreground') },
        popover: { DEFAULT: colour('popover'), foreground: colour('popover-foreground') },
        primary: { DEFAULT: colour('primary'), foreground: colour('primary-foreground') },
        secondary: { DEFAULT: colour('secondary'), foreground: colour('secondary-foreground') },
        muted: { DEFAULT: colour('muted'), foreground: colour('muted-foreground') },
        accent: { DEFAULT: colour('accent'), foreground: colour('accent-foreground') },
        destructive: colour('destructive'),
        border: colour('border'),
        input: colour('input'),
        ring: colour('ring'),
      },
      borderRadius: {
        lg: 'var(--radius)',
        md: 'calc(var(--radius) - 2px)',
        sm: 'calc(var(--radius) - 4px)',
      },
      minWidth: { 9: '2.25rem' },
    },
  },
  plugins: [],
};
