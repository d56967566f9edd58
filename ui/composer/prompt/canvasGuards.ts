import type { SyntheticEvent } from 'react';

/** Presses, the wheel and keys inside the editors' panels are not the canvas's. */
export const stopCanvas = (e: SyntheticEvent) => e.stopPropagation();
