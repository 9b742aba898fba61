import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../native/core.js', () => ({ isDesktopApp: vi.fn(), invoke: vi.fn() }));

import { invoke, isDesktopApp } from '../native/core.js';
import { ACCOUNT_STORAGE_KEY } from './accountStorage.js';
import { useAccount } from './useAccount.js';

function Page() {
  const { headerControl, modal, statusText } = useAccount();
  return (
    <div>
      <div data-testid="header">{headerControl}</div>
      {modal}
      <div data-testid="status">{statusText}</div>
    </div>
  );
}

function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// Lets pending promise callbacks and the renders they cause run.
const settle = () => act(async () => {});

const button = (name) => screen.getByRole('button', { name });
const status = () => screen.getByTestId('status').textContent;
const stored = () => window.localStorage.getItem(ACCOUNT_STORAGE_KEY);
const storeAccount = (record) => window.localStorage.setItem(ACCOUNT_STORAGE_KEY, JSON.stringify(record));
const type = (placeholder, value) => fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value } });
const overlay = () => document.querySelector('.notice-modal-overlay');

async function renderPage() {
  render(<Page />);
  await settle();
}

async function openSignedOutModal(mail = 'a@b.c', password = 'pw') {
  await renderPage();
  fireEvent.click(button('登录'));
  type('邮箱', mail);
  type('密码', password);
}

async function openSignedInModal(record = { uid: '7', token: 'tok', nickName: '小明' }) {
  storeAccount(record);
  invoke.mockResolvedValueOnce(record);
  await renderPage();
  fireEvent.click(screen.getByTitle('查看账号信息'));
  invoke.mockReset();
}

beforeEach(() => {
  window.localStorage.clear();
  invoke.mockReset();
  isDesktopApp.mockReset();
  isDesktopApp.mockReturnValue(true);
});

afterEach(cleanup);

describe('start-up restore', () => {
  it('starts signed out without a stored record and sends nothing', async () => {
    await renderPage();
    expect(button('登录')).toBeTruthy();
    expect(invoke).not.toHaveBeenCalled();
  });

  it('removes a stored value that restores no account', async () => {
    window.localStorage.setItem(ACCOUNT_STORAGE_KEY, '{"uid":"1","token":""}');
    await renderPage();
    expect(button('登录')).toBeTruthy();
    expect(stored()).toBeNull();
    expect(invoke).not.toHaveBeenCalled();
  });

  it('shows the stored chip before the refresh answers, then keeps the stored nickName', async () => {
    storeAccount({ uid: '7', token: 'tok', nickName: '小明' });
    const refresh = deferred();
    invoke.mockReturnValueOnce(refresh.promise);
    await renderPage();
    expect(screen.getByTitle('查看账号信息').textContent).toBe('小明');
    expect(invoke).toHaveBeenCalledWith('fetch_user_info', { uid: '7', token: 'tok' });

    refresh.resolve({ uid: '7', token: 'tok', nickName: '改名了' });
    await settle();
    expect(screen.getByTitle('查看账号信息').textContent).toBe('小明');
    expect(stored()).toBe('{"uid":"7","token":"tok","nickName":"小明"}');
    expect(status()).toBe('');
  });

  it('takes the refreshed nickName when the stored one is empty', async () => {
    storeAccount({ uid: '7', token: 'tok', nickName: '' });
    invoke.mockResolvedValueOnce({ uid: '7', token: 'tok', nickName: '小明' });
    await renderPage();
    expect(screen.getByTitle('查看账号信息').textContent).toBe('小明');
    expect(stored()).toBe('{"uid":"7","token":"tok","nickName":"小明"}');
  });

  it.each([
    ['the service refuses the token', true],
    ['outside the desktop app', false],
  ])('ignores a failed refresh (%s)', async (_name, desktop) => {
    isDesktopApp.mockReturnValue(desktop);
    storeAccount({ uid: '7', token: 'tok', nickName: '小明' });
    invoke.mockRejectedValueOnce('获取用户信息失败: {"succ":0}');
    await renderPage();
    expect(screen.getByTitle('查看账号信息').textContent).toBe('小明');
    expect(status()).toBe('');
    expect(stored()).toBe('{"uid":"7","token":"tok","nickName":"小明"}');
  });

  it('drops a refresh answer that arrives after signing out', async () => {
    storeAccount({ uid: '7', token: 'tok', nickName: '小明' });
    const refresh = deferred();
    invoke.mockReturnValueOnce(refresh.promise);
    await renderPage();
    fireEvent.click(screen.getByTitle('查看账号信息'));
    fireEvent.click(button('退出登录'));
    refresh.resolve({ uid: '7', token: 'tok', nickName: '小明' });
    await settle();
    expect(button('登录')).toBeTruthy();
    expect(stored()).toBeNull();
  });
});

describe('login form', () => {
  it.each([
    ['empty fields', '', '', true],
    ['a mail of blanks', ' \n\u3000', 'pw', true],
    ['an empty password', 'a@b.c', '', true],
    ['a password of blanks', 'a@b.c', '   ', false],
    ['both filled', 'a@b.c', 'pw', false],
  ])('mail login button with %s: disabled %s', async (_name, mail, password, disabled) => {
    await openSignedOutModal(mail, password);
    expect(screen.getByText('登录', { selector: '.notice-modal-header' })).toBeTruthy();
    expect(button('邮箱登录').disabled).toBe(disabled);
    expect(button('微信登录').disabled).toBe(false);
    expect(screen.getByPlaceholderText('密码').type).toBe('password');
  });

  it('sends the mail trimmed and the password as typed, busy meanwhile, then welcomes', async () => {
    await openSignedOutModal('\u3000a@b.c\t ', ' p w ');
    const login = deferred();
    invoke.mockReturnValueOnce(login.promise);
    fireEvent.click(button('邮箱登录'));
    expect(invoke).toHaveBeenCalledWith('login_with_mail', { mail: 'a@b.c', password: ' p w ' });
    expect(button('登录中…').disabled).toBe(true);
    expect(button('微信登录中…').disabled).toBe(true);
    expect(button('取消').disabled).toBe(false);

    login.resolve({ uid: '10086', token: 'tok', nickName: '' });
    await settle();
    expect(overlay()).toBeNull();
    expect(status()).toBe('登录成功，欢迎你 用户10086');
    expect(stored()).toBe('{"uid":"10086","token":"tok","nickName":"用户10086"}');
    expect(screen.getByTitle('查看账号信息').textContent).toBe('用户10086');

    fireEvent.click(screen.getByTitle('查看账号信息'));
    expect(document.querySelector('.account-avatar').textContent).toBe('用');
    fireEvent.click(button('退出登录'));
    expect(screen.getByPlaceholderText('邮箱').value).toBe('\u3000a@b.c\t ');
    expect(screen.getByPlaceholderText('密码').value).toBe('');
  });

  it('shows a refused mail login and keeps the modal and the fields', async () => {
    await openSignedOutModal('a@b.c', '   ');
    invoke.mockRejectedValueOnce('邮箱和密码不能为空');
    fireEvent.click(button('邮箱登录'));
    await settle();
    expect(status()).toBe('登录失败：邮箱和密码不能为空');
    expect(screen.getByPlaceholderText('邮箱').value).toBe('a@b.c');
    expect(screen.getByPlaceholderText('密码').value).toBe('   ');
    expect(button('邮箱登录').disabled).toBe(false);
    expect(stored()).toBeNull();
  });

  it('clears the status line when an action starts', async () => {
    await openSignedOutModal();
    invoke.mockRejectedValueOnce('x');
    fireEvent.click(button('邮箱登录'));
    await settle();
    expect(status()).toBe('登录失败：x');
    invoke.mockReturnValueOnce(new Promise(() => {}));
    fireEvent.click(button('微信登录'));
    expect(status()).toBe('');
  });

  it.each([
    ['succeeds', (login) => login.resolve({ uid: '7', token: 'tok', nickName: '小明' }), '微信登录成功，欢迎你 小明', true],
    ['is cancelled', (login) => login.reject('用户取消登录'), '微信登录失败：用户取消登录', false],
    ['fails the state check', (login) => login.reject('微信登录状态校验失败，请重试'), '微信登录失败：微信登录状态校验失败，请重试', false],
  ])('WeChat login that %s', async (_name, finish, text, signedIn) => {
    await openSignedOutModal('m', 'p');
    const login = deferred();
    invoke.mockReturnValueOnce(login.promise);
    fireEvent.click(button('微信登录'));
    expect(invoke).toHaveBeenCalledWith('start_wechat_login', {});
    expect(button('微信登录中…').disabled).toBe(true);
    expect(button('登录中…').disabled).toBe(true);
    finish(login);
    await settle();
    expect(status()).toBe(text);
    expect(overlay() === null).toBe(signedIn);
    expect(screen.queryByTitle('查看账号信息') !== null).toBe(signedIn);
    if (!signedIn) {
      expect(screen.getByPlaceholderText('邮箱').value).toBe('m');
      expect(screen.getByPlaceholderText('密码').value).toBe('p');
    }
  });

  it('outside the desktop app shows the desktop-only error and sends nothing', async () => {
    isDesktopApp.mockReturnValue(false);
    await openSignedOutModal();
    fireEvent.click(button('邮箱登录'));
    await settle();
    expect(status()).toBe('登录失败：Error: 登录功能仅在桌面版中可用');
    fireEvent.click(button('微信登录'));
    await settle();
    expect(status()).toBe('微信登录失败：Error: 登录功能仅在桌面版中可用');
    expect(invoke).not.toHaveBeenCalled();
  });
});

describe('modal closing', () => {
  it('closes on the dim area but not on a click inside the box', async () => {
    await openSignedOutModal();
    fireEvent.click(document.querySelector('.notice-modal-body'));
    expect(overlay()).not.toBeNull();
    fireEvent.click(overlay());
    expect(overlay()).toBeNull();
  });

  it('a login that ends after the modal closed still signs in; reopening meanwhile shows busy buttons', async () => {
    await openSignedOutModal();
    const login = deferred();
    invoke.mockReturnValueOnce(login.promise);
    fireEvent.click(button('邮箱登录'));
    fireEvent.click(button('取消'));
    expect(overlay()).toBeNull();
    fireEvent.click(button('登录'));
    expect(button('登录中…').disabled).toBe(true);
    fireEvent.click(overlay());
    login.resolve({ uid: '7', token: 'tok', nickName: '小明' });
    await settle();
    expect(status()).toBe('登录成功，欢迎你 小明');
    expect(screen.getByTitle('查看账号信息').textContent).toBe('小明');
  });
});

describe('signed-in modal', () => {
  it('shows the avatar and name under "我的账号"', async () => {
    await openSignedInModal();
    expect(screen.getByText('我的账号')).toBeTruthy();
    expect(document.querySelector('.account-avatar').textContent).toBe('小');
    expect(document.querySelector('.account-name').textContent).toBe('小明');
  });

  it('syncs with the account as pressed, keeps its nickName and stays open', async () => {
    await openSignedInModal();
    const sync = deferred();
    invoke.mockReturnValueOnce(sync.promise);
    fireEvent.click(button('同步账号'));
    expect(invoke).toHaveBeenCalledWith('fetch_user_info', { uid: '7', token: 'tok' });
    expect(button('同步中…').disabled).toBe(true);
    expect(button('退出登录').disabled).toBe(true);
    expect(button('完成').disabled).toBe(false);
    sync.resolve({ uid: '7', token: 'tok', nickName: '别的名字' });
    await settle();
    expect(status()).toBe('账号信息已同步');
    expect(document.querySelector('.account-name').textContent).toBe('小明');
    expect(overlay()).not.toBeNull();
  });

  it('shows a failed sync as JSON text and keeps the account', async () => {
    await openSignedInModal();
    invoke.mockRejectedValueOnce('服务器错误: 503 Service Unavailable');
    fireEvent.click(button('同步账号'));
    await settle();
    expect(status()).toBe('刷新失败："服务器错误: 503 Service Unavailable"');
    expect(document.querySelector('.account-name').textContent).toBe('小明');
    expect(stored()).toBe('{"uid":"7","token":"tok","nickName":"小明"}');
  });

  it('signs out without a command and shows the login form with the fields kept', async () => {
    await openSignedOutModal('a@b.c', 'pw');
    invoke.mockResolvedValueOnce({ uid: '7', token: 'tok', nickName: '小明' });
    fireEvent.click(button('邮箱登录'));
    await settle();
    fireEvent.click(screen.getByTitle('查看账号信息'));
    invoke.mockReset();
    fireEvent.click(button('退出登录'));
    expect(invoke).not.toHaveBeenCalled();
    expect(status()).toBe('已退出登录');
    expect(stored()).toBeNull();
    expect(screen.getByText('登录', { selector: '.notice-modal-header' })).toBeTruthy();
    expect(screen.getByPlaceholderText('邮箱').value).toBe('a@b.c');
    expect(screen.getByPlaceholderText('密码').value).toBe('');
  });

  it('"完成" closes the modal', async () => {
    await openSignedInModal();
    fireEvent.click(button('完成'));
    expect(overlay()).toBeNull();
  });
});
