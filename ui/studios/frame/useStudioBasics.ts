// What each studio page starts from: its notices and the prompt, kept in a ref as well so a run
// reads the text as typed, not as last rendered.
import { App as AntdApp } from 'antd';
import { useCallback, useRef, useState } from 'react';

export interface StudioNotices {
  success(text: string): void;
  error(text: string): void;
  warning(text: string): void;
}

export function useStudioBasics() {
  const { message, modal } = AntdApp.useApp();
  const notices: StudioNotices = { success: (s) => void message.success(s), error: (s) => void message.error(s), warning: (s) => void message.warning(s) };
  const [prompt, setPromptState] = useState('');
  const promptRef = useRef('');
  const setPrompt = useCallback((text: string) => {
    promptRef.current = text;
    setPromptState(text);
  }, []);
  return { message, modal, notices, prompt, promptRef, setPrompt };
}

/** The studio's drawers and pickers: the logs and settings drawers below the wide breakpoint. */
export function useStudioDrawers() {
  const [logsOpen, setLogsOpen] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [promptsOpen, setPromptsOpen] = useState(false);
  const [assetsOpen, setAssetsOpen] = useState(false);
  return { logsOpen, setLogsOpen, settingsOpen, setSettingsOpen, promptsOpen, setPromptsOpen, assetsOpen, setAssetsOpen };
}
