// The open editor's chosen image is stored at once, yet only the editor refers to it until it
// is saved: the clean-up counts it as live for as long as the editor holds it.
import { registerCleanupSource } from '../../canvas-model/media/blobCleanup';

let held: { storageKey?: string } | null = null;

/** The image the editor holds now (none once it closes: a cancelled image may then be swept). */
export function holdEditorImage(image: { storageKey?: string } | null): void {
  held = image;
}

registerCleanupSource('assetEditor', { status: () => 'ready', roots: () => held });
