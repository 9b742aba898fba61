// The account panel on the real program: mail login against a local fake
// account service, the account kept across restarts, sync, sign-out, and
// the WeChat login through a local fake authorization page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { programPath, startSession, waitFor } from './harness/index.mjs';
import { closeWindowGracefully } from './account-close-window.mjs';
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

const here = path.dirname(fileURLToPath(import.meta.url));
const SIGNING_TEXT = 'T9zq';
const MAIL = 'li.hua@example.com';
const PASSWORD = ' Pässw0rd-7781 ';
const MAIL_TOKEN = 'mailtoken-5c1f9e0d';
const WECHAT_TOKEN = 'wxtoken-a81b77c2';
const WECHAT_CODE = 'wxcode-0f3d52aa';
const PROBE_UID = 'bridge-probe';

let session;
let folders;
let service;
let authorize;
let app;
let launches = 0;
const stdoutFiles = [];

async function launch() {
  const stdoutFile = path.join(folders.root, `stdout-${(launches += 1)}.txt`);
  stdoutFiles.push(stdoutFile);
  const env = {
    KELVADRA_BIN: path.join(here, 'account-stdout-wrapper.mjs'),
    KELVADRA_REAL_BIN: programPath(),
    KELVADRA_STDOUT_FILE: stdoutFile,
    KELVADRA_ACCOUNT_API_BASE: service.base,
    KELVADRA_REQUEST_SIGNING_TEXT: SIGNING_TEXT,
    KELVADRA_WECHAT_CONNECT_BASE: authorize.base,
    KELVADRA_WECHAT_REDIRECT_URL: authorize.base,
  };
  try {
    app = await session.launch({ folders, env });
  } catch (error) {
    // Under heavy load the driver now and then finds no browsing context
    // on a fresh start; one more start tells that apart from a real fault.
    if (error.name !== 'SessionNotCreatedError') throw error;
    for (const failed of [...session.apps]) await failed.quit();
    app = await session.launch({ folders, env });
  }
}

async function restart() {
  await app.quit();
  await launch();
}

async function loginWindows() {
  return session.windowsTitled('微信登录');
}

before(async () => {
  service = await startFakeAccountService();
  authorize = await startFakeAuthorizePage();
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

  const [login] = service.requests.filter((r) => r.path === '/content/user_create_mail.php');
  assert.deepEqual(login.form, {
    mail: MAIL,
    password: PASSWORD,
    secret: createHash('md5').update(MAIL + PASSWORD + SIGNING_TEXT).digest('hex'),
  });
  assert.equal(await chipName(app), '小华');
  assert.equal(await modalTitle(app), null);
  assert.equal(await storedAccount(app), JSON.stringify({ uid: '10086', token: MAIL_TOKEN, nickName: '小华' }));
});

test('a restart keeps the account and refreshes it quietly, keeping its nickName', async () => {
  service.nickName = '改过的昵称';
  const before = service.requests.length;
  await restart();
  await waitFor(async () => (await chipName(app)) === '小华', { what: 'the restored chip' });
  await waitFor(() => service.requests.length > before, { what: 'the background refresh' });
  const refresh = service.requests[service.requests.length - 1];
  assert.equal(refresh.path, '/content/user_get.php');
  assert.deepEqual(refresh.form, { uid: '10086', token: MAIL_TOKEN });
  assert.equal(await chipName(app), '小华');
  assert.equal(await statusText(app), '');
});

test('sync confirms, and a failed sync shows the error as JSON text and keeps the account', async () => {
  await app.driver.findElement({ css: '.user-chip' }).then((chip) => chip.click());
  assert.equal(await modalTitle(app), '我的账号');
  await clickButton(app, '同步账号');
  await waitForStatus(app, '账号信息已同步');

  service.refreshStatus = 503;
  await clickButton(app, '同步账号');
  await waitForStatus(app, '刷新失败："服务器错误: 503 Service Unavailable"');
  service.refreshStatus = 200;
  assert.equal(await chipName(app), '小华');
  assert.equal(await modalTitle(app), '我的账号');
});

test('sign-out forgets the account, also after a restart', async () => {
  await clickButton(app, '退出登录');
  await waitForStatus(app, '已退出登录');
  assert.equal(await modalTitle(app), '登录');
  assert.equal(await storedAccount(app), null);

  const before = service.requests.length;
  await restart();
  await waitForButton(app, '登录');
  assert.equal(await chipName(app), null);
  assert.equal(service.requests.length, before);
});

async function startWechatLogin(mode) {
  authorize.mode = mode;
  await clickButton(app, '登录');
  await clickButton(app, '微信登录');
  const [id] = await waitFor(async () => {
    const ids = await loginWindows();
    return ids.length ? ids : null;
  }, { what: 'the login window' });
  return id;
}

test('a WeChat login opens the login window, exchanges the code and welcomes the user', async () => {
  await startWechatLogin('redirect');
  await waitForStatus(app, '微信登录成功，欢迎你 微信小华');
  assert.deepEqual(await loginWindows(), []);
  const exchange = service.requests.find((r) => r.path === '/content/user_create_minip_pc.php');
  assert.equal(exchange.query, `code=${WECHAT_CODE}`);
  assert.equal(await chipName(app), '微信小华');
  assert.equal(await modalTitle(app), null);

  const [visit] = authorize.requests;
  assert.equal(visit.searchParams.get('redirect_uri'), authorize.base);
  assert.equal(visit.searchParams.get('response_type'), 'code');
  assert.equal(visit.searchParams.get('scope'), 'snsapi_login');
  assert.match(visit.searchParams.get('state'), /^[A-Za-z0-9]{24}\d+$/);
  await app.driver.findElement({ css: '.user-chip' }).then((chip) => chip.click());
  await clickButton(app, '退出登录');
  await clickButton(app, '取消');
});

test('the login window\'s page gets no bridge; closing the window cancels the login', async () => {
  const id = await startWechatLogin('stay');
  assert.equal(await hasButton(app, '微信登录中…'), true);
  const facts = await waitFor(() => authorize.probes.at(-1), { what: 'the login page\'s probe' });
  assert.deepEqual(facts, { desktop: 'undefined', ipc: 'undefined', handler: 'undefined' });
  await closeWindowGracefully(session.display, id);
  await waitForStatus(app, '微信登录失败：用户取消登录');
  assert.equal(await chipName(app), null);
  assert.equal(await modalTitle(app), '登录');
  await clickButton(app, '取消');
});

test('a redirect with a wrong state fails the state check and closes the window', async () => {
  const exchanges = service.requests.filter((r) => r.path === '/content/user_create_minip_pc.php').length;
  await startWechatLogin('wrong-state');
  await waitForStatus(app, '微信登录失败：微信登录状态校验失败，请重试');
  await waitFor(async () => (await loginWindows()).length === 0, { what: 'the login window to close' });
  assert.equal(service.requests.filter((r) => r.path === '/content/user_create_minip_pc.php').length, exchanges);
  await clickButton(app, '取消');
});

test('standard output carries the diagnostics but no password, token or code', async () => {
  const last = app;
  await last.quit();
  await last.exitCode();
  const output = (await Promise.all(stdoutFiles.map((file) => readFile(file, 'utf8')))).join('');
  assert.match(output, /^\[user_get\] /m);
  assert.match(output, /^\[wechat\] /m);
  assert.equal(output.includes(PROBE_UID), false, 'the login page reached a command');
  assert.equal(service.requests.some((r) => r.form.uid === PROBE_UID), false);
  for (const secret of [PASSWORD.trim(), MAIL_TOKEN, WECHAT_TOKEN, WECHAT_CODE]) {
    assert.equal(output.includes(secret), false, `standard output carries ${secret}`);
  }
});

// The account service as far as these tests need it: mail login, refresh
// and the WeChat code exchange, with every request recorded.
async function startFakeAccountService() {
  const fake = { requests: [], nickName: '小华', refreshStatus: 200 };
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => { body += chunk; });
    req.on('end', () => {
      const url = new URL(req.url, 'http://fake');
      fake.requests.push({
        path: url.pathname,
        query: url.search.slice(1),
        form: Object.fromEntries(new URLSearchParams(body)),
      });
      const reply = (status, value) => {
        res.writeHead(status, { 'content-type': 'application/json' });
        res.end(JSON.stringify(value));
      };
      if (url.pathname === '/content/user_create_mail.php') {
        reply(200, { succ: 'true', user: { uid: 10086, token: MAIL_TOKEN, nickName: fake.nickName } });
      } else if (url.pathname === '/content/user_get.php') {
        reply(fake.refreshStatus, { succ: 1, user: { uid: 10086, token: 'other', nickName: fake.nickName } });
      } else if (url.pathname === '/content/user_create_minip_pc.php') {
        reply(200, { succ: 'success', user: { uid: 20001, token: WECHAT_TOKEN, nickName: '微信小华' } });
      } else {
        reply(404, { succ: 0 });
      }
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  fake.base = `http://127.0.0.1:${server.address().port}`;
  fake.close = () => new Promise((resolve) => server.close(resolve));
  return fake;
}

// Run by the remote page in the login window: what it can see of our
// bridge, and a refresh request sent the way our own pages send commands
// (the account service must never receive it).
const BRIDGE_PROBE = `
  const facts = {
    desktop: typeof window.__KELVADRA_DESKTOP__,
    ipc: typeof window.__kelvadraIpc,
    handler: typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kelvadra),
  };
  window.dispatchEvent(new CustomEvent('kelvadra-ipc-request', {
    detail: '1\\n' + JSON.stringify({ cmd: 'fetch_user_info', args: { uid: '${PROBE_UID}', token: 'probe' } }),
  }));
  fetch('/probe?' + encodeURIComponent(JSON.stringify(facts)));
`;

// WeChat's QR-connect page stand-in: after a moment it sends the window to
// the redirect site with a code and the state (or a wrong state), or it
// stays until the window is closed.
async function startFakeAuthorizePage() {
  const fake = { requests: [], probes: [], mode: 'redirect' };
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://fake');
    if (url.pathname === '/probe') {
      fake.probes.push(JSON.parse(decodeURIComponent(url.search.slice(1))));
      res.writeHead(204).end();
      return;
    }
    if (url.pathname !== '/connect/qrconnect') {
      res.writeHead(404).end();
      return;
    }
    fake.requests.push(url);
    const state = fake.mode === 'wrong-state' ? 'not-the-state' : url.searchParams.get('state');
    const target = `${url.searchParams.get('redirect_uri')}/?code=${WECHAT_CODE}&state=${state}`;
    const redirect = fake.mode === 'stay' ? '' : `setTimeout(() => { location.href = ${JSON.stringify(target)}; }, 500);`;
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(`<!doctype html><title>QR</title><p>扫码登录</p><script>${BRIDGE_PROBE}${redirect}</script>`);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  fake.base = `http://127.0.0.1:${server.address().port}`;
  fake.close = () => new Promise((resolve) => server.close(resolve));
  return fake;
}
