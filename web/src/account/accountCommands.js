// The page's account operations on the native commands. None catches: the
// actions turn rejections into status texts.
import { invoke, isDesktopApp } from '../native/core.js';
import { normalizeAccount } from './accountRecord.js';

export const DESKTOP_ONLY_MESSAGE = '登录功能仅在桌面版中可用';

export function requireDesktopApp() {
  if (!isDesktopApp()) throw new Error(DESKTOP_ONLY_MESSAGE);
}

async function invokeAccountCommand(command, args) {
  requireDesktopApp();
  return normalizeAccount(await invoke(command, args));
}

export function loginWithMail(mail, password) {
  return invokeAccountCommand('login_with_mail', { mail, password });
}

export function startWechatLogin() {
  return invokeAccountCommand('start_wechat_login', {});
}

export function fetchUserInfo(uid, token) {
  return invokeAccountCommand('fetch_user_info', { uid, token });
}
