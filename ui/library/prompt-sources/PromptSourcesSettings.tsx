// Stand-in until the prompt-source tab lands: the settings panel mounts it by this name.
export function PromptSourcesSettings() {
  return <div data-prompt-sources-settings className="py-4 text-sm text-muted-foreground" />;
}
