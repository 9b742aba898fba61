// The status line's texts for the account actions.
import { errorAsJsonText, errorText } from './errorText.js';

export const SIGNED_OUT_TEXT = '已退出登录';
export const SYNC_DONE_TEXT = '账号信息已同步';

export const mailLoginSucceeded = (account) => `登录成功，欢迎你 ${account.nickName}`;
export const mailLoginFailed = (error) => `登录失败：${errorText(error)}`;
export const wechatLoginSucceeded = (account) => `微信登录成功，欢迎你 ${account.nickName}`;
export const wechatLoginFailed = (error) => `微信登录失败：${errorText(error)}`;
export const syncFailed = (error) => `刷新失败：${errorAsJsonText(error)}`;
