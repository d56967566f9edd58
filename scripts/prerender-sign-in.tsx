/** @jsxRuntime automatic */
// Renders the sign-in page as static markup for the page document, in both themes, with the
// widget styles that markup needs, so the window's first paint can be the form itself. The page
// replaces it with the live page when its code has run (ui/account/signInHandover.ts).
// Run by the page build (vite.config.ts):
// `NODE_ENV=production node --import tsx scripts/prerender-sign-in.tsx out.json`.
import { App, ConfigProvider } from 'antd';
import zhCN from 'antd/locale/zh_CN';
import { writeFileSync } from 'node:fs';
import { MemoryRouter } from 'react-router-dom';

import { LoginPage } from '../ui/account/LoginPage';
import { staticSignInAttribute } from '../ui/account/signInHandover';
import { buildUiTheme } from '../ui/app/theme/uiTheme';
import { criticalCss } from './lib/critical-css';
import { renderWithWidgetStyles } from './lib/widget-styles';

// The providers the live page has around it that draw anything (AppProviders, the router).
const page = (dark: boolean) => (
  <ConfigProvider locale={zhCN} theme={buildUiTheme(dark)}>
    <App>
      <MemoryRouter initialEntries={['/login']}>
        <LoginPage />
      </MemoryRouter>
    </App>
  </ConfigProvider>
);

const {
  html: [dark, light],
  css,
} = renderWithWidgetStyles([page(true), page(false)], ['token', 'cssVar', 'style']);
const marked = (html: string) => html.replace(/^<div /, `<div ${staticSignInAttribute}="" `);
writeFileSync(
  process.argv[2] ?? '/dev/stdout',
  JSON.stringify({ dark: marked(dark), light: marked(light), css: criticalCss(css, dark + light) }),
);
