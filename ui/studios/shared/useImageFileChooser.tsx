import { useRef, type ReactElement } from 'react';

/** A hidden chooser for one picture; `open` shows it, `onFile` gets the chosen file. */
export function useImageFileChooser(onFile: (file: File | undefined) => void, name: string): [ReactElement, () => void] {
  const ref = useRef<HTMLInputElement>(null);
  const input = (
    <input
      ref={ref}
      type="file"
      accept="image/*"
      hidden
      data-file-input={name}
      onChange={(e) => {
        const file = e.target.files?.[0];
        // The same file may be chosen again later.
        e.target.value = '';
        onFile(file);
      }}
    />
  );
  return [input, () => ref.current?.click()];
}
