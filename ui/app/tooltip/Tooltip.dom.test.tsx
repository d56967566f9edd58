import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';

import { Tooltip } from './Tooltip';
import { dismissTooltips } from './tooltipDismissal';

const shown = () =>
  [...document.querySelectorAll('.ant-tooltip')].filter((t) => !t.classList.contains('ant-tooltip-hidden')).map((t) => t.textContent);

function Two() {
  return (
    <>
      <Tooltip title="first tip" mouseEnterDelay={0}>
        <button type="button">first</button>
      </Tooltip>
      <Tooltip title="second tip" mouseEnterDelay={0}>
        <button type="button">second</button>
      </Tooltip>
    </>
  );
}

async function hover(name: string, tip: string) {
  fireEvent.mouseEnter(screen.getByText(name));
  await waitFor(() => expect(shown()).toContain(tip));
}

describe('tooltips', () => {
  it('never show two at once: the newer one closes the older', async () => {
    render(<Two />);
    await hover('first', 'first tip');
    await hover('second', 'second tip');
    await waitFor(() => expect(shown()).toEqual(['second tip']));
  });

  it.each([
    ['a press', () => fireEvent.pointerDown(screen.getByText('first'))],
    ['a key', () => fireEvent.keyDown(window, { key: 'Enter' })],
    ['a theme or language switch', () => act(() => dismissTooltips())],
  ])('close on %s', async (_what, act) => {
    render(<Two />);
    await hover('first', 'first tip');
    await act();
    await waitFor(() => expect(shown()).toEqual([]));
  });
});
