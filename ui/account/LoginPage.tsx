import { App as AntdApp, Alert, Button, Form, Input } from 'antd';
import { useEffect, useRef, useState } from 'react';
import { Navigate, useNavigate } from 'react-router-dom';

import { useMarkPageShown } from '../app/prefetch';
import { messageOf } from '../shell/bridge';
import { openUrlInBrowser } from '../shell/opener';
import { isTwoFactorChallenge, registrationPageUrl } from './accountApi';
import { carriedSignIn, dropCarriedSignIn, restoreSignInFocus } from './signInHandover';
import { useSessionStore } from './sessionStore';

interface Challenge {
  token: string;
  masked?: string;
}

/** The code field's label names the address the code went to when the service gave it. */
export function codeFieldLabel(masked: string | undefined): string {
  return masked ? `验证码（${masked}）` : '验证码';
}

export function LoginPage() {
  const signedIn = useSessionStore((s) => s.session !== null);
  const loading = useSessionStore((s) => s.loading);
  const navigate = useNavigate();
  const { message } = AntdApp.useApp();
  const [error, setError] = useState('');
  const [challenge, setChallenge] = useState<Challenge | null>(null);
  // What was typed into the page document's static form before this page replaced it.
  const [carried, setCarried] = useState(carriedSignIn);
  const [form] = Form.useForm<{ email: string; password: string }>();
  const heldSubmitSent = useRef(false);
  useMarkPageShown();

  useEffect(() => {
    dropCarriedSignIn();
    if (!carried || signedIn) return;
    restoreSignInFocus(carried);
    if (carried.submit && !heldSubmitSent.current) {
      heldSubmitSent.current = true;
      form.submit();
    }
    // The form holds the values now; the page keeps no other copy of the password.
    setCarried(null);
  }, [carried, form, signedIn]);

  if (signedIn) return <Navigate to="/" replace />;

  const signedInNow = () => {
    void message.success('登录成功');
    void navigate('/', { replace: true });
  };

  async function submitPassword(values: { email: string; password: string }) {
    setError('');
    try {
      const answer = await useSessionStore.getState().login(values.email, values.password);
      if (isTwoFactorChallenge(answer)) setChallenge({ token: answer.temp_token, masked: answer.user_email_masked });
      else signedInNow();
    } catch (e) {
      setError(messageOf(e) || '登录失败，请检查账号和密码');
    }
  }

  async function submitCode(values: { code: string }) {
    if (!challenge) return;
    setError('');
    try {
      await useSessionStore.getState().completeTwoFactor(challenge.token, values.code);
      signedInNow();
    } catch (e) {
      setError(messageOf(e) || '验证码错误或已过期');
    }
  }

  async function openRegistration() {
    try {
      await openUrlInBrowser(registrationPageUrl());
    } catch (e) {
      const text = messageOf(e);
      void message.error(text ? `无法打开注册页：${text}` : '无法打开注册页，请检查默认浏览器');
    }
  }

  return (
    <main className="flex min-h-dvh items-center justify-center bg-muted px-4 py-10 text-foreground">
      <section className="w-full max-w-[420px] rounded-2xl border border-border bg-card px-8 py-9 text-card-foreground shadow-sm">
        <div className="mb-7 flex flex-col items-center gap-3 text-center">
          <img src="/tarnwick-logo.webp" alt="Velmora" className="h-10 w-[116px] object-contain" />
          <h1 className="text-xl font-semibold">登录 Velmora 画布</h1>
          <p className="text-sm text-muted-foreground">登录后即可使用你的模型和额度</p>
        </div>
        {error && <Alert data-testid="login-error" type="error" showIcon message={error} className="mb-5" />}
        {challenge ? (
          <Form key="code" layout="vertical" requiredMark={false} onFinish={submitCode} data-testid="code-form">
            <Form.Item
              name="code"
              label={codeFieldLabel(challenge.masked)}
              rules={[
                { required: true, message: '请输入验证码' },
                { len: 6, message: '请输入 6 位验证码' },
              ]}
            >
              <Input maxLength={6} inputMode="numeric" autoComplete="one-time-code" autoFocus size="large" />
            </Form.Item>
            <Button type="primary" htmlType="submit" block size="large" loading={loading} autoInsertSpace={false}>
              验证并登录
            </Button>
            <Button type="link" block className="mt-2" onClick={() => setChallenge(null)}>
              返回账号密码登录
            </Button>
          </Form>
        ) : (
          <Form
            key="password"
            form={form}
            layout="vertical"
            requiredMark={false}
            initialValues={carried ? { email: carried.email, password: carried.password } : undefined}
            onFinish={submitPassword}
            data-testid="password-form"
          >
            <Form.Item
              name="email"
              label="邮箱"
              rules={[
                { required: true, message: '请输入邮箱' },
                { type: 'email', message: '请输入正确的邮箱' },
              ]}
            >
              <Input placeholder="name@example.com" autoComplete="username" size="large" />
            </Form.Item>
            <Form.Item name="password" label="密码" rules={[{ required: true, message: '请输入密码' }]}>
              <Input.Password autoComplete="current-password" size="large" />
            </Form.Item>
            <Button type="primary" htmlType="submit" block size="large" loading={loading} autoInsertSpace={false}>
              登录
            </Button>
          </Form>
        )}
        <p className="mt-6 flex items-center justify-center gap-1 text-sm text-muted-foreground">
          没有 Velmora 账号？
          <Button type="link" size="small" className="px-1" onClick={() => void openRegistration()}>
            去注册
          </Button>
        </p>
      </section>
    </main>
  );
}
