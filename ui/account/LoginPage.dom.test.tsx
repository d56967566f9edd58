import { act, fireEvent, render, screen } from '@testing-library/react';
import { App as AntdApp } from 'antd';
import { createMemoryRouter, RouterProvider } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { VelmoraRequestError } from './accountApi';
import { codeFieldLabel, LoginPage } from './LoginPage';
import { useSessionStore } from './sessionStore';
import { signOut, testSession } from './testSession';

const original = useSessionStore.getState();

function renderLogin() {
  const router = createMemoryRouter(
    [
      { path: '/login', element: <LoginPage /> },
      { path: '/', element: <p>home</p> },
    ],
    { initialEntries: ['/login'] },
  );
  render(
    <AntdApp>
      <RouterProvider router={router} />
    </AntdApp>,
  );
  return router;
}

const type = (label: string | RegExp, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const press = async (name: string) => {
  await act(async () => {
    fireEvent.click(screen.getByRole('button', { name }));
  });
};

async function reachCodeStep() {
  renderLogin();
  type('邮箱', 'ada@example.com');
  type('密码', 'pw');
  await press('登录');
  await screen.findByRole('button', { name: '验证并登录' });
}

let completeTwoFactor: ReturnType<typeof vi.fn>;

beforeEach(() => {
  signOut(useSessionStore);
  completeTwoFactor = vi.fn();
  useSessionStore.setState({ completeTwoFactor });
});
afterEach(() => useSessionStore.setState(original, true));

describe('sign-in page', { timeout: 20_000 }, () => {
  it.each([
    ['a***@example.com', '验证码（a***@example.com）'],
    [undefined, '验证码'],
    ['', '验证码'],
  ])('labels the code field for masked address %j as %s', (masked, label) => {
    expect(codeFieldLabel(masked)).toBe(label);
  });

  it('refuses a five-digit code before anything is sent', async () => {
    useSessionStore.setState({ login: vi.fn().mockResolvedValue({ requires_2fa: true, temp_token: 'tmp-1' }) });
    await reachCodeStep();
    expect(screen.getByLabelText('验证码')).toHaveAttribute('maxlength', '6');
    type('验证码', '12345');
    await press('验证并登录');
    expect(await screen.findByText('请输入 6 位验证码')).toBeInTheDocument();
    expect(completeTwoFactor).not.toHaveBeenCalled();
  });

  it.each([
    [new VelmoraRequestError('验证码错误', 401), '验证码错误'],
    [new VelmoraRequestError('Velmora 请求失败（HTTP 401）', 401), 'Velmora 请求失败（HTTP 401）'],
    [new Error(''), '验证码错误或已过期'],
  ])('shows a failed code as %s and keeps the code step', async (failure, shown) => {
    useSessionStore.setState({ login: vi.fn().mockResolvedValue({ requires_2fa: true, temp_token: 'tmp-1', user_email_masked: 'a***@example.com' }) });
    completeTwoFactor.mockRejectedValueOnce(failure);
    await reachCodeStep();
    type('验证码（a***@example.com）', '123456');
    await press('验证并登录');
    expect(await screen.findByText(shown)).toBeInTheDocument();
    expect(completeTwoFactor).toHaveBeenCalledWith('tmp-1', '123456');
    expect(screen.getByRole('button', { name: '验证并登录' })).toBeInTheDocument();
  });

  it('shows the service text of a failed password sign-in, or its own when there is none', async () => {
    const login = vi.fn().mockRejectedValueOnce(new VelmoraRequestError('邮箱或密码错误', 401)).mockRejectedValueOnce(new Error(''));
    useSessionStore.setState({ login });
    renderLogin();
    type('邮箱', 'ada@example.com');
    type('密码', 'pw');
    await press('登录');
    expect(await screen.findByText('邮箱或密码错误')).toBeInTheDocument();
    await press('登录');
    expect(await screen.findByText('登录失败，请检查账号和密码')).toBeInTheDocument();
  });

  it('goes home after a direct sign-in without a code step', async () => {
    useSessionStore.setState({
      login: vi.fn(async () => {
        useSessionStore.setState({ session: testSession });
        return { access_token: 'at', user: testSession.user };
      }),
    });
    const router = renderLogin();
    type('邮箱', 'ada@example.com');
    type('密码', 'pw');
    await press('登录');
    expect(await screen.findByText('home')).toBeInTheDocument();
    expect(router.state.location.pathname).toBe('/');
  });
});
