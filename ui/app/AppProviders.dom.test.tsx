import { render, screen } from '@testing-library/react';
import { Button } from 'antd';
import { describe, expect, it } from 'vitest';

import { SettingsPanelTheme } from '../composer/settings/theme';
import { AppProviders } from './AppProviders';

describe('buttons under the app providers', () => {
  it.each(['选择', '重置', '确定'])('keep the two-character label "%s" whole, also under a nested theme', (label) => {
    render(
      <AppProviders>
        <Button>{label}</Button>
        <SettingsPanelTheme>
          <Button data-testid="nested">{label}</Button>
        </SettingsPanelTheme>
      </AppProviders>,
    );
    for (const button of screen.getAllByRole('button')) expect(button.textContent).toBe(label);
  });
});
