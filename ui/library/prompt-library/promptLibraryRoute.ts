// The Prompt Library's chunk entry.
export { PromptLibraryPage } from './PromptLibraryPage';
