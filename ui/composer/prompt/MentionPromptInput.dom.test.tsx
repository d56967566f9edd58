import { act, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { MentionPromptInput } from './MentionPromptInput';
import { beforeInput, caretAtEnd, type } from './testEditor';

// The value comes back through the owner's render, which on a busy page can trail the keys.
describe('MentionPromptInput', { timeout: 20000 }, () => {
  function setup() {
    const onChange = vi.fn();
    const view = render(<MentionPromptInput value="" references={[]} onChange={onChange} />);
    const editor = screen.getByRole('textbox');
    const show = (value: string) => view.rerender(<MentionPromptInput value={value} references={[]} onChange={onChange} />);
    return { editor, onChange, show };
  }

  it('keeps the keys typed since when its own earlier text comes back late', () => {
    const { editor, onChange, show } = setup();
    act(() => {
      editor.focus();
      caretAtEnd(editor);
      type(editor, 'write');
      beforeInput(editor, 'insertLineBreak');
    });
    expect(onChange).toHaveBeenLastCalledWith('write\n');
    // The renders of "write" and then of "write\n" arrive after the line break was typed.
    act(() => show('write'));
    act(() => show('write\n'));
    act(() => type(editor, 'sea'));
    expect(onChange).toHaveBeenLastCalledWith('write\nsea');
  });

  it('shows a value it did not send itself, also while focused', () => {
    const { editor, show } = setup();
    act(() => {
      editor.focus();
      caretAtEnd(editor);
      type(editor, 'draft');
    });
    act(() => show('a prompt from the library'));
    expect(editor.textContent).toBe('a prompt from the library');
  });
});
