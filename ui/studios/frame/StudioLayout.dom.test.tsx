import { fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { StudioLayout } from './StudioLayout';

/** A window of the given width, as far as media queries tell. */
function widthIs(width: number) {
  vi.spyOn(window, 'matchMedia').mockImplementation((query: string) => {
    const min = /min-width: (\d+)px/.exec(query);
    const max = /max-width: (\d+)px/.exec(query);
    const matches = (!min || width >= Number(min[1])) && (!max || width <= Number(max[1]));
    return { matches, media: query, addEventListener() {}, removeEventListener() {} } as unknown as MediaQueryList;
  });
}
afterEach(() => vi.restoreAllMocks());

function Harness() {
  const [logsOpen, setLogsOpen] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  return (
    <StudioLayout
      title="Studio"
      logs={<div data-testid="the-logs">logs</div>}
      settings={<div data-testid="the-settings">settings</div>}
      summary="Model · 1:1 · auto"
      input={null}
      generate={null}
      results={null}
      logsOpen={logsOpen}
      onLogsOpenChange={setLogsOpen}
      settingsOpen={settingsOpen}
      onSettingsOpenChange={setSettingsOpen}
    />
  );
}

describe('the studio frame', () => {
  it.each([
    { width: 1440, layout: 'wide', column: 320, logsButton: false, settingsButton: false, summary: false, settingsInline: true },
    { width: 1100, layout: 'wide', column: 300, logsButton: false, settingsButton: false, summary: false, settingsInline: true },
    { width: 800, layout: 'medium', column: null, logsButton: true, settingsButton: true, summary: false, settingsInline: false },
    { width: 420, layout: 'narrow', column: null, logsButton: true, settingsButton: false, summary: true, settingsInline: false },
  ])('at $width px: $layout', ({ width, layout, column, logsButton, settingsButton, summary, settingsInline }) => {
    widthIs(width);
    render(<Harness />);
    expect(screen.getByTestId('studio-page').dataset.layout).toBe(layout);
    expect(screen.queryByTestId('log-column')?.style.width ?? null).toBe(column === null ? null : `${column}px`);
    expect(screen.queryByTestId('open-logs') !== null).toBe(logsButton);
    expect(screen.queryByTestId('open-settings') !== null).toBe(settingsButton);
    expect(screen.queryByTestId('settings-summary')?.querySelector('span')?.textContent ?? null).toBe(summary ? 'Model · 1:1 · auto' : null);
    expect(screen.queryByTestId('settings-inline') !== null).toBe(settingsInline);
  });

  it('on the narrowest screens Adjust opens the settings drawer, and the logs button the logs drawer', async () => {
    widthIs(420);
    render(<Harness />);
    expect(screen.queryByTestId('the-settings')).toBeNull();
    fireEvent.click(screen.getByTestId('settings-adjust'));
    expect(await screen.findByTestId('the-settings')).toBeInTheDocument();
    fireEvent.click(screen.getByTestId('open-logs'));
    expect(await screen.findByTestId('the-logs')).toBeInTheDocument();
  });
});
