// The account panel on the real program: mail login against the fake
// account service, the account kept across restarts, sync, sign-out, and
// the WeChat login through the fake QR-connect page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';

import { startSession, waitFor } from './harness/index.mjs';
import { ENDPOINTS, startAccountService } from '../fakes/account-service.mjs';
import { startWechatAuthorize } from '../fakes/wechat-authorize.mjs';
import { closeWindowGracefully } from './account-close-window.mjs';
import { PROBE_UID, startBridgeProbePage } from './account-bridge-probe.mjs';
import {
  chipName,
  clickButton,
  hasButton,
  modalTitle,
  statusText,
  storedAccount,
  typeInto,
  waitForButton,
  waitForStatus,
} from './account-page.mjs';

const SIGNING_TEXT = 'T9zq';
const MAIL = 'li.hua@example.com';
const PASSWORD = ' Pässw0rd-7781 ';
const MAIL_USER = { uid: '10086', token: 'mailtoken-5c1f9e0d', nickName: '小华' };
const WECHAT_CODE = 'wxcode-0f3d52aa';
const WECHAT_USER = { uid: '20001', token: 'wxtoken-a81b77c2', nickName: '微信小华' };

let session;
let folders;
let service;
let authorize;
let app;
// Standard output of every run of the program, in order.
const stdoutFiles = [];

async function launch(settings = {}) {
  const env = {
    KELVADRA_ACCOUNT_API_BASE: service.url,
    KELVADRA_REQUEST_SIGNING_TEXT: SIGNING_TEXT,
    KELVADRA_WECHAT_CONNECT_BASE: authorize.url,
    KELVADRA_WECHAT_REDIRECT_URL: authorize.url,
    ...settings,
  };
  app = await session.launch({ folders, env });
  stdoutFiles.push(app.stdoutFile);
}

async function restart(settings) {
  await app.quit();
  await launch(settings);
}

const requestsTo = (endpoint) => service.requests.filter((r) => r.path === endpoint);
const loginWindows = () => session.windowsTitled('微信登录');

async function openChip() {
  await (await app.driver.findElement({ css: '.user-chip' })).click();
}

async function startWechatLogin() {
  await clickButton(app, '登录');
  await clickButton(app, '微信登录');
  const [id] = await waitFor(async () => {
    const ids = await loginWindows();
    return ids.length ? ids : null;
  }, { what: 'the login window' });
  return id;
}

before(async () => {
  service = await startAccountService({
    signingText: SIGNING_TEXT,
    mailAccounts: [{ mail: MAIL, password: PASSWORD, user: MAIL_USER }],
    wechatAccounts: [{ code: WECHAT_CODE, user: WECHAT_USER }],
  });
  authorize = await startWechatAuthorize({ mode: 'redirect', code: WECHAT_CODE });
  session = await startSession();
  folders = await session.userFolders();
  await launch();
});

after(async () => {
  await session?.close();
  await service?.close();
  await authorize?.close();
});

test('a mail login signs in with the trimmed mail and the password as typed', async () => {
  await waitForButton(app, '登录');
  await clickButton(app, '登录');
  await typeInto(app, '邮箱', `  ${MAIL} `);
  await typeInto(app, '密码', PASSWORD);
  await clickButton(app, '邮箱登录');
  await waitForStatus(app, '登录成功，欢迎你 小华');

  const [login] = requestsTo(ENDPOINTS.mailLogin);
  assert.equal(login.form.mail, MAIL);
  assert.equal(login.form.password, PASSWORD);
  assert.equal(await chipName(app), '小华');
  assert.equal(await modalTitle(app), null);
  assert.equal(await storedAccount(app), JSON.stringify(MAIL_USER));
});

test('a refused mail login keeps the modal and shows the refusal', async () => {
  await openChip();
  await clickButton(app, '退出登录');
  await typeInto(app, '密码', 'wrong');
  await clickButton(app, '邮箱登录');
  await waitForStatus(app, '登录失败：登录失败，请检查邮箱和密码');
  assert.equal(await modalTitle(app), '登录');
  await typeInto(app, '密码', PASSWORD);
  await clickButton(app, '邮箱登录');
  await waitForStatus(app, '登录成功，欢迎你 小华');
});

test('a restart keeps the account and refreshes it quietly, keeping its nickName', async () => {
  service.updateUser(MAIL_USER.uid, { nickName: '改过的昵称' });
  const refreshes = requestsTo(ENDPOINTS.userGet).length;
  await restart();
  await waitFor(async () => (await chipName(app)) === '小华', { what: 'the restored chip' });
  await waitFor(() => requestsTo(ENDPOINTS.userGet).length > refreshes, { what: 'the background refresh' });
  assert.deepEqual(requestsTo(ENDPOINTS.userGet).at(-1).form, { uid: MAIL_USER.uid, token: MAIL_USER.token });
  assert.equal(await chipName(app), '小华');
  assert.equal(await statusText(app), '');
});

test('sync confirms, and a failed sync shows the error as JSON text and keeps the account', async () => {
  await openChip();
  assert.equal(await modalTitle(app), '我的账号');
  await clickButton(app, '同步账号');
  await waitForStatus(app, '账号信息已同步');

  service.script(ENDPOINTS.userGet, { status: 503, body: 'down' });
  await clickButton(app, '同步账号');
  await waitForStatus(app, '刷新失败："服务器错误: 503 Service Unavailable"');
  assert.equal(await chipName(app), '小华');
  assert.equal(await modalTitle(app), '我的账号');
});

test('sign-out forgets the account, also after a restart', async () => {
  await clickButton(app, '退出登录');
  await waitForStatus(app, '已退出登录');
  assert.equal(await modalTitle(app), '登录');
  assert.equal(await storedAccount(app), null);

  const requests = service.requests.length;
  await restart();
  await waitForButton(app, '登录');
  assert.equal(await chipName(app), null);
  assert.equal(service.requests.length, requests);
});

test('a WeChat login opens the login window, exchanges the code and welcomes the user', async () => {
  authorize.setMode('redirect');
  await startWechatLogin();
  await waitForStatus(app, '微信登录成功，欢迎你 微信小华');
  assert.deepEqual(await loginWindows(), []);
  assert.deepEqual(requestsTo(ENDPOINTS.wechatExchange).at(-1).query, { code: WECHAT_CODE });
  assert.equal(await chipName(app), '微信小华');
  assert.equal(await modalTitle(app), null);

  const visit = authorize.requests.find((r) => r.path === '/connect/qrconnect');
  assert.equal(visit.query.redirect_uri, authorize.url);
  assert.match(visit.query.state, /^[A-Za-z0-9]{24}\d+$/);
  await openChip();
  await clickButton(app, '退出登录');
  await clickButton(app, '取消');
});

test('closing the login window ends the WeChat login as cancelled', async () => {
  authorize.setMode('click');
  const id = await startWechatLogin();
  assert.equal(await hasButton(app, '微信登录中…'), true);
  await closeWindowGracefully(session.display, id);
  await waitForStatus(app, '微信登录失败：用户取消登录');
  assert.equal(await chipName(app), null);
  assert.equal(await modalTitle(app), '登录');
  await clickButton(app, '取消');
});

test('a redirect with a wrong state fails the state check and closes the window', async () => {
  authorize.setMode('wrong-state');
  const exchanges = requestsTo(ENDPOINTS.wechatExchange).length;
  await startWechatLogin();
  await waitForStatus(app, '微信登录失败：微信登录状态校验失败，请重试');
  await waitFor(async () => (await loginWindows()).length === 0, { what: 'the login window to close' });
  assert.equal(requestsTo(ENDPOINTS.wechatExchange).length, exchanges);
  await clickButton(app, '取消');
});

test("the login window's remote page sees no bridge and reaches no command", async () => {
  const probe = await startBridgeProbePage();
  try {
    await restart({ KELVADRA_WECHAT_CONNECT_BASE: probe.url });
    await waitForButton(app, '登录');
    const id = await startWechatLogin();
    const facts = await waitFor(() => probe.probes[0], { what: "the login page's findings" });
    assert.deepEqual(facts, { desktop: 'undefined', ipc: 'undefined', handler: 'undefined' });
    await closeWindowGracefully(session.display, id);
    await waitForStatus(app, '微信登录失败：用户取消登录');
    assert.equal(service.requests.some((r) => r.form.uid === PROBE_UID), false);
  } finally {
    await probe.close();
  }
});

test('standard output carries the diagnostics but no password, token or code', async () => {
  const last = app;
  await last.quit();
  await last.exitCode();
  const output = (await Promise.all(stdoutFiles.map((file) => readFile(file, 'utf8')))).join('');
  assert.match(output, /^\[user_get\] /m);
  assert.match(output, /^\[wechat\] /m);
  assert.equal(output.includes(PROBE_UID), false, 'the login page reached a command');
  for (const secret of [PASSWORD.trim(), MAIL_USER.token, WECHAT_USER.token, WECHAT_CODE]) {
    assert.equal(output.includes(secret), false, `standard output carries ${secret}`);
  }
});
