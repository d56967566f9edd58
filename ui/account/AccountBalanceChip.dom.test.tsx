import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { AccountBalanceChip } from './AccountBalanceChip';
import { useSessionStore } from './sessionStore';
import { signIn, signOut, testSession } from './testSession';

const original = useSessionStore.getState();
afterEach(() => useSessionStore.setState(original, true));

describe('balance chip', () => {
  it('renders nothing and asks for nothing without a signed-in user', () => {
    const refreshUser = vi.fn(async () => true);
    signOut(useSessionStore);
    useSessionStore.setState({ refreshUser });
    const { container } = render(<AccountBalanceChip />);
    fireEvent.focus(window);
    expect(container).toBeEmptyDOMElement();
    expect(refreshUser).not.toHaveBeenCalled();
  });

  it('refreshes on mount, on every window focus and on sign-in again', () => {
    const refreshUser = vi.fn(async () => true);
    signIn(useSessionStore);
    useSessionStore.setState({ refreshUser });
    render(<AccountBalanceChip />);
    expect(screen.getByRole('region', { name: 'Velmora 账户余额' })).toHaveTextContent('12.50');
    expect(refreshUser).toHaveBeenCalledTimes(1);
    fireEvent.focus(window);
    fireEvent.focus(window);
    expect(refreshUser).toHaveBeenCalledTimes(3);
    act(() => signOut(useSessionStore));
    fireEvent.focus(window);
    expect(refreshUser).toHaveBeenCalledTimes(3);
    act(() => signIn(useSessionStore, { ...testSession, user: { ...testSession.user, balance: 'n/a' } }));
    expect(refreshUser).toHaveBeenCalledTimes(4);
    expect(screen.getByTestId('balance-value')).toHaveTextContent('暂不可用');
  });

  it('disables its refresh button while a refresh runs', () => {
    signIn(useSessionStore);
    useSessionStore.setState({ refreshUser: vi.fn(async () => true), syncingBalance: true });
    render(<AccountBalanceChip />);
    expect(screen.getByRole('button', { name: '刷新余额' })).toBeDisabled();
  });
});
