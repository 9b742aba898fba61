import { beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../native/core.js', () => ({ isDesktopApp: vi.fn(), invoke: vi.fn() }));

import { invoke, isDesktopApp } from '../native/core.js';
import {
  DESKTOP_ONLY_MESSAGE,
  fetchUserInfo,
  loginWithMail,
  requireDesktopApp,
  startWechatLogin,
} from './accountCommands.js';

const operations = [
  ['loginWithMail', () => loginWithMail(' a@b.c ', ' pw '), 'login_with_mail', { mail: ' a@b.c ', password: ' pw ' }],
  ['startWechatLogin', () => startWechatLogin(), 'start_wechat_login', {}],
  ['fetchUserInfo', () => fetchUserInfo('7', 'tok'), 'fetch_user_info', { uid: '7', token: 'tok' }],
];

describe('account operations', () => {
  beforeEach(() => {
    vi.mocked(invoke).mockReset();
    vi.mocked(isDesktopApp).mockReset();
  });

  it.each(operations)('%s sends its command and normalizes the answer', async (_name, run, command, args) => {
    isDesktopApp.mockReturnValue(true);
    invoke.mockResolvedValue({ uid: '7', token: 'tok', nickName: '', extra: 1 });
    await expect(run()).resolves.toStrictEqual({ uid: '7', token: 'tok', nickName: '用户7' });
    expect(invoke).toHaveBeenCalledWith(command, args);
  });

  it.each(operations)('%s passes the command rejection on', async (_name, run) => {
    isDesktopApp.mockReturnValue(true);
    invoke.mockRejectedValue('服务器错误: 503 Service Unavailable');
    await expect(run()).rejects.toBe('服务器错误: 503 Service Unavailable');
  });

  it.each(operations)('%s sends nothing outside the desktop app', async (_name, run) => {
    isDesktopApp.mockReturnValue(false);
    await expect(run()).rejects.toThrow(DESKTOP_ONLY_MESSAGE);
    expect(invoke).not.toHaveBeenCalled();
  });

  it('requireDesktopApp passes inside the desktop app', () => {
    isDesktopApp.mockReturnValue(true);
    expect(() => requireDesktopApp()).not.toThrow();
  });
});
