import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import type { NodeReference } from '../../canvas-model/nodeReferences';
import { caretCoordinates } from './caretCoordinates';
import { MentionTextArea } from './MentionTextArea';

const refs: NodeReference[] = [
  { id: 'a', nodeId: 'a', kind: 'image', label: 'Image 1', title: 'Sunset', active: true },
  { id: 'b', nodeId: 'b', kind: 'text', label: 'Text 1', title: '<i>Brief</i>', text: 'Noir', active: true },
];

function Host({ onKeyDown, references = refs }: { onKeyDown?: () => void; references?: NodeReference[] }) {
  const [value, setValue] = useState('');
  return (
    <>
      <MentionTextArea value={value} references={references} onChange={setValue} onKeyDown={onKeyDown} aria-label="area" />
      <output data-testid="value">{value}</output>
    </>
  );
}

const typeInto = (area: HTMLTextAreaElement, value: string) => {
  fireEvent.change(area, { target: { value, selectionStart: value.length, selectionEnd: value.length } });
};
const menu = () => document.querySelector('[data-canvas-resource-mention-menu="true"]');

describe('MentionTextArea', () => {
  it.each([
    ['a@', false],
    ['@', true],
    ['hi @Te', true],
    ['hi @zz', false],
  ])('%j opens the menu: %s', (value, open) => {
    render(<Host />);
    typeInto(screen.getByLabelText('area') as HTMLTextAreaElement, value);
    expect(menu() !== null).toBe(open);
  });

  it('opens nothing without an active reference', () => {
    render(<Host references={refs.map((r) => ({ ...r, active: false }))} />);
    typeInto(screen.getByLabelText('area') as HTMLTextAreaElement, '@');
    expect(menu()).toBeNull();
  });

  it('inserts the label and a space and keeps the rest', async () => {
    render(<Host />);
    const area = screen.getByLabelText('area') as HTMLTextAreaElement;
    typeInto(area, 'like @te');
    expect(screen.getByText('Noir')).toBeInTheDocument();
    fireEvent.keyDown(area, { key: 'Enter' });
    expect(screen.getByTestId('value').textContent).toBe('like Text 1 ');
    expect(menu()).toBeNull();
    await act(() => new Promise((r) => requestAnimationFrame(() => r(undefined))));
    expect(area.selectionStart).toBe('like Text 1 '.length);
  });

  it('follows the caret: moved away from the query, the menu closes and Enter picks nothing', () => {
    render(<Host />);
    const area = screen.getByLabelText('area') as HTMLTextAreaElement;
    act(() => area.focus());
    typeInto(area, 'hello @');
    expect(menu()).not.toBeNull();
    act(() => area.setSelectionRange(2, 2));
    fireEvent.keyUp(area, { key: 'ArrowLeft' });
    expect(menu()).toBeNull();
    fireEvent.keyDown(area, { key: 'Enter' });
    expect(screen.getByTestId('value').textContent).toBe('hello @');
  });

  it('a pick replaces exactly the "@" and its query, with the caret moved back inside the query', () => {
    render(<Host />);
    const area = screen.getByLabelText('area') as HTMLTextAreaElement;
    act(() => area.focus());
    typeInto(area, 'see @Te');
    act(() => area.setSelectionRange(6, 6));
    fireEvent.keyUp(area, { key: 'ArrowLeft' });
    // The query is what lies between the "@" and the caret: "T", whose first row is Image 1 (Sunset).
    expect(menu()?.querySelector('[aria-selected="true"]')?.textContent).toContain('Image 1');
    fireEvent.keyDown(area, { key: 'Enter' });
    expect(screen.getByTestId('value').textContent).toBe('see Image 1 e');
  });

  it.each([
    ['isComposing', { key: 'Enter', isComposing: true }],
    ['key code 229', { key: 'Enter', keyCode: 229 }],
  ])('hands composition keys to the host only (%s)', (_, init) => {
    const onKeyDown = vi.fn();
    render(<Host onKeyDown={onKeyDown} />);
    const area = screen.getByLabelText('area') as HTMLTextAreaElement;
    typeInto(area, '@');
    fireEvent.keyDown(area, init);
    expect(onKeyDown).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId('value').textContent).toBe('@');
    expect(menu()).not.toBeNull();
  });

  it('consumes menu keys and passes the others to the host', () => {
    const onKeyDown = vi.fn();
    render(<Host onKeyDown={onKeyDown} />);
    const area = screen.getByLabelText('area') as HTMLTextAreaElement;
    typeInto(area, '@');
    fireEvent.keyDown(area, { key: 'ArrowDown' });
    expect(menu()?.querySelector('[aria-selected="true"]')?.textContent).toContain('Text 1');
    fireEvent.keyDown(area, { key: 'Escape' });
    expect(onKeyDown).not.toHaveBeenCalled();
    expect(menu()).toBeNull();
    fireEvent.keyDown(area, { key: 'Escape' });
    expect(onKeyDown).toHaveBeenCalledTimes(1);
  });

  it('measures with a mirror that it removes at once', () => {
    const area = document.createElement('textarea');
    area.value = 'abc';
    document.body.appendChild(area);
    const before = document.body.childElementCount;
    expect(caretCoordinates(area, 1)).toEqual({ left: expect.any(Number), top: expect.any(Number) });
    expect(document.body.childElementCount).toBe(before);
    area.remove();
  });
});
