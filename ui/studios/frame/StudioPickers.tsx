// The asset picker and the prompt library as the studios use them; each loads on first opening.
import { lazy, Suspense, useState } from 'react';

import type { StudioReference } from '../../canvas-model/generationLogs';
import { uploadImage } from '../../canvas-model/media/imageStore';
import type { AssetInsertion } from '../../library/pickers/assetToInsertion';
import { imageSourceOf } from './mediaSource';
import { referenceFrom } from './references';

const AssetPickerDialog = lazy(() => import('../../library/pickers/AssetPickerDialog').then((m) => ({ default: m.AssetPickerDialog })));
const PromptLibraryDialog = lazy(() => import('../../library/pickers/PromptLibraryDialog').then((m) => ({ default: m.PromptLibraryDialog })));

export interface StudioPickersProps {
  promptsOpen: boolean;
  onPromptsOpenChange(open: boolean): void;
  onPrompt(prompt: string): void;
  assetsOpen: boolean;
  onAssetsClose(): void;
  /** A text asset: it replaces the prompt. */
  onText(content: string): void;
  /** An image asset, copied to a key of its own. */
  onImage(reference: StudioReference): void;
  /** Any other kind of asset. */
  onOtherKind(): void;
}

/** Copies an inserted image; a failed copy throws, and the picker stays open. */
export async function referenceFromInsertion(insertion: Extract<AssetInsertion, { kind: 'image' }>): Promise<StudioReference> {
  const stored = await uploadImage(await imageSourceOf(insertion));
  return referenceFrom(stored, insertion.title || 'image.png');
}

export function StudioPickers({ promptsOpen, onPromptsOpenChange, onPrompt, assetsOpen, onAssetsClose, onText, onImage, onOtherKind }: StudioPickersProps) {
  // Mounted from the first opening on, so closing animates.
  const [assetsUsed, setAssetsUsed] = useState(false);
  const [promptsUsed, setPromptsUsed] = useState(false);
  if (assetsOpen && !assetsUsed) setAssetsUsed(true);
  if (promptsOpen && !promptsUsed) setPromptsUsed(true);

  const onInsert = async (insertion: AssetInsertion) => {
    if (insertion.kind === 'text') {
      onText(insertion.content);
      onAssetsClose();
      return;
    }
    if (insertion.kind !== 'image') {
      onOtherKind();
      onAssetsClose();
      return;
    }
    try {
      onImage(await referenceFromInsertion(insertion));
      onAssetsClose();
    } catch (error) {
      console.error('the asset could not be copied', error);
    }
  };

  return (
    <Suspense fallback={null}>
      {assetsUsed ? <AssetPickerDialog open={assetsOpen} onInsert={(i) => void onInsert(i)} onClose={onAssetsClose} /> : null}
      {promptsUsed ? (
        <PromptLibraryDialog
          open={promptsOpen}
          onOpenChange={onPromptsOpenChange}
          onSelect={(prompt) => {
            onPrompt(prompt);
            onPromptsOpenChange(false);
          }}
        />
      ) : null}
    </Suspense>
  );
}
