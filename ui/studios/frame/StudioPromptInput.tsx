// The prompt area both studios open their input panel with, and the buttons to the prompt and
// asset pickers.
import { Button, Input } from 'antd';
import { BookOpen, FolderOpen } from 'lucide-react';
import { useTranslation } from 'react-i18next';

export interface StudioPromptInputProps {
  prompt: string;
  placeholder: string;
  onPromptChange(prompt: string): void;
  onOpenPrompts(): void;
  onOpenAssets(): void;
}

export function StudioPromptInput({ prompt, placeholder, onPromptChange, onOpenPrompts, onOpenAssets }: StudioPromptInputProps) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col gap-2">
      <Input.TextArea
        rows={7}
        value={prompt}
        placeholder={placeholder}
        onChange={(e) => onPromptChange(e.target.value)}
        aria-label={t('workbench.prompt')}
        data-testid="studio-prompt"
      />
      <div className="flex flex-wrap gap-2">
        <Button size="small" icon={<BookOpen size={14} aria-hidden />} onClick={onOpenPrompts} data-testid="open-prompts">
          {t('workbench.viewPrompts')}
        </Button>
        <Button size="small" icon={<FolderOpen size={14} aria-hidden />} onClick={onOpenAssets} data-testid="open-assets">
          {t('workbench.viewAssets')}
        </Button>
      </div>
    </div>
  );
}
