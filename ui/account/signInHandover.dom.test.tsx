import { act, render, screen, waitFor } from '@testing-library/react';
import { App as AntdApp } from 'antd';
import { StrictMode } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { createMemoryRouter, MemoryRouter, RouterProvider } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { LoginPage } from './LoginPage';
import { useSessionStore } from './sessionStore';
import {
  captureStaticSignIn,
  carriedSignIn,
  dropCarriedSignIn,
  heldSubmitAttribute,
  readStaticSignIn,
  staticSignInAttribute,
  type CarriedSignIn,
} from './signInHandover';
import { signOut } from './testSession';

const original = useSessionStore.getState();

// The static form as the build makes it: the page itself rendered to markup.
const staticMarkup = `<div ${staticSignInAttribute}="">${renderToStaticMarkup(
  <MemoryRouter>
    <LoginPage />
  </MemoryRouter>,
)}</div>`;

interface Typed {
  email?: string;
  password?: string;
  focus?: 'email' | 'password';
  selection?: [number, number];
  submitted?: boolean;
}

/** A page document holding the static form, filled in as a user would have. */
function staticPage({ email = '', password = '', focus, selection, submitted }: Typed): HTMLElement {
  document.getElementById('static-root')?.remove();
  const root = document.createElement('div');
  root.id = 'static-root';
  root.innerHTML = staticMarkup;
  document.body.appendChild(root);
  (root.querySelector('#email') as HTMLInputElement).value = email;
  (root.querySelector('#password') as HTMLInputElement).value = password;
  if (focus) {
    const input = root.querySelector(`#${focus}`) as HTMLInputElement;
    input.focus();
    if (selection) input.setSelectionRange(...selection);
  }
  if (submitted) root.querySelector('form')!.setAttribute(heldSubmitAttribute, '');
  return root;
}

beforeEach(() => signOut(useSessionStore));
afterEach(() => {
  useSessionStore.setState(original, true);
  dropCarriedSignIn();
  document.getElementById('static-root')?.remove();
});

describe('reading the static sign-in form', () => {
  it.each<[string, Typed, CarriedSignIn]>([
    ['nothing typed', {}, { email: '', password: '', focus: null, selection: null, submit: false }],
    [
      'caret inside the e-mail',
      { email: 'ada@example.com', focus: 'email', selection: [3, 3] },
      { email: 'ada@example.com', password: '', focus: 'email', selection: [3, 3], submit: false },
    ],
    [
      'part of the password selected, submitted',
      { email: 'a@b.c', password: 'secret', focus: 'password', selection: [1, 4], submitted: true },
      { email: 'a@b.c', password: 'secret', focus: 'password', selection: [1, 4], submit: true },
    ],
  ])('%s', (_, typed, carried) => {
    const root = staticPage(typed);
    expect(readStaticSignIn(root, document.activeElement)).toEqual(carried);
  });

  it('finds nothing without the static form, and keeps what it took once the form is gone', () => {
    const waiting = document.createElement('div');
    waiting.innerHTML = '<div role="status"></div>';
    expect(readStaticSignIn(waiting, null)).toBeNull();
    const root = staticPage({ email: 'ada@example.com' });
    captureStaticSignIn(root);
    root.replaceChildren(waiting);
    captureStaticSignIn(root);
    expect(carriedSignIn()?.email).toBe('ada@example.com');
  });
});

describe('the live sign-in page taking over', { timeout: 20_000 }, () => {
  function mountLive() {
    const router = createMemoryRouter(
      [
        { path: '/login', element: <LoginPage /> },
        { path: '/', element: <p>home</p> },
      ],
      { initialEntries: ['/login'] },
    );
    // Strict mode as the page runs it: effects twice, the submit still once.
    render(
      <StrictMode>
        <AntdApp>
          <RouterProvider router={router} />
        </AntdApp>
      </StrictMode>,
    );
    return router;
  }

  it('starts with the typed values, the focus and the caret, and keeps no copy', async () => {
    captureStaticSignIn(staticPage({ email: 'ada@example.com', password: 'abc123', focus: 'password', selection: [4, 4] }));
    document.getElementById('static-root')!.remove();
    mountLive();
    const password = screen.getByLabelText('密码') as HTMLInputElement;
    expect((screen.getByLabelText('邮箱') as HTMLInputElement).value).toBe('ada@example.com');
    expect(password.value).toBe('abc123');
    await waitFor(() => expect(document.activeElement).toBe(password));
    expect([password.selectionStart, password.selectionEnd]).toEqual([4, 4]);
    expect(carriedSignIn()).toBeNull();
  });

  it('sends a held submit once, with the typed values', async () => {
    const login = vi.fn().mockResolvedValue({ access_token: 'at', user: { id: 1 } });
    useSessionStore.setState({ login });
    captureStaticSignIn(staticPage({ email: 'ada@example.com', password: 'pw', submitted: true }));
    document.getElementById('static-root')!.remove();
    const router = mountLive();
    await waitFor(() => expect(login).toHaveBeenCalledTimes(1));
    expect(login).toHaveBeenCalledWith('ada@example.com', 'pw');
    await waitFor(() => expect(router.state.location.pathname).toBe('/'));
    await act(async () => new Promise((r) => setTimeout(r, 50)));
    expect(login).toHaveBeenCalledTimes(1);
  });

  it('starts empty and sends nothing without a static form', async () => {
    const login = vi.fn();
    useSessionStore.setState({ login });
    mountLive();
    expect((screen.getByLabelText('邮箱') as HTMLInputElement).value).toBe('');
    await act(async () => new Promise((r) => setTimeout(r, 50)));
    expect(login).not.toHaveBeenCalled();
  });
});
