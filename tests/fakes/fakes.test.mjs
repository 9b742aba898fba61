// Checks that the fake servers behave as their README says.

import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { after, before, describe, test } from 'node:test';

import { DEFAULT_MAIL_ACCOUNT, DEFAULT_SIGNING_TEXT, ENDPOINTS, startAccountService } from './account-service.mjs';
import { startWechatAuthorize } from './wechat-authorize.mjs';

const md5 = (text) => createHash('md5').update(text, 'utf8').digest('hex');

const postForm = (url, fields) =>
  fetch(url, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams(fields).toString(),
  });

describe('account service', () => {
  let service;
  before(async () => {
    service = await startAccountService();
  });
  after(() => service.close());

  test('mail login with the test account, then refresh with its token', async () => {
    const { mail, password } = DEFAULT_MAIL_ACCOUNT;
    const login = await (
      await postForm(service.url + ENDPOINTS.mailLogin, { mail, password, secret: md5(mail + password + DEFAULT_SIGNING_TEXT) })
    ).json();
    assert.equal(login.succ, 1);
    assert.equal(login.user.uid, '10086');
    const refresh = await (await postForm(service.url + ENDPOINTS.userGet, { uid: '10086', token: login.user.token })).json();
    assert.deepEqual(refresh.user, login.user);
    assert.equal(service.requests.at(-1).form.token, login.user.token);
  });

  test('wrong password, wrong signature and wrong token fail', async () => {
    const { mail } = DEFAULT_MAIL_ACCOUNT;
    const wrong = await (await postForm(service.url + ENDPOINTS.mailLogin, { mail, password: 'x', secret: md5(mail + 'x' + DEFAULT_SIGNING_TEXT) })).json();
    assert.equal(wrong.succ, 0);
    const unsigned = await (await postForm(service.url + ENDPOINTS.mailLogin, { ...DEFAULT_MAIL_ACCOUNT, secret: 'x' })).json();
    assert.equal(unsigned.succ, 0);
    const refresh = await (await postForm(service.url + ENDPOINTS.userGet, { uid: '10086', token: 'nope' })).json();
    assert.equal(refresh.succ, 0);
  });

  test('code exchange knows its code', async () => {
    const ok = await (await fetch(`${service.url}${ENDPOINTS.wechatExchange}?code=wechat-code-1`)).json();
    assert.equal(ok.user.uid, '20001');
    const bad = await (await fetch(`${service.url}${ENDPOINTS.wechatExchange}?code=other`)).json();
    assert.equal(bad.succ, 0);
  });

  test('scripted replies are used once, in order', async () => {
    service.script(ENDPOINTS.userGet, { status: 503, body: 'down' });
    service.script(ENDPOINTS.userGet, { body: { succ: 0, msg: 'x' } });
    const first = await postForm(service.url + ENDPOINTS.userGet, {});
    assert.equal(first.status, 503);
    assert.equal(await first.text(), 'down');
    assert.deepEqual(await (await postForm(service.url + ENDPOINTS.userGet, {})).json(), { succ: 0, msg: 'x' });
    assert.equal((await (await postForm(service.url + ENDPOINTS.userGet, {})).json()).msg, 'token 无效');
  });

  test('a hanging reply ends with close()', async () => {
    const other = await startAccountService();
    other.script(ENDPOINTS.userGet, { hang: true });
    const pending = postForm(other.url + ENDPOINTS.userGet, {}).then(
      () => 'answered',
      () => 'failed',
    );
    while (other.requests.length === 0) await new Promise((r) => setTimeout(r, 10));
    await other.close();
    assert.equal(await pending, 'failed');
  });

  test('an endless reply streams for as long as the client reads', async () => {
    service.script(ENDPOINTS.userGet, { endless: true, body: '{"succ":1}' });
    const response = await postForm(service.url + ENDPOINTS.userGet, {});
    assert.equal(response.headers.get('content-length'), null);
    const reader = response.body.getReader();
    let start = Buffer.alloc(0);
    let read = 0;
    while (read < 8 << 20) {
      const { value, done } = await reader.read();
      assert.equal(done, false, `the body ended after ${read} bytes`);
      if (start.length < 12) start = Buffer.concat([start, value]).subarray(0, 12);
      read += value.length;
    }
    await reader.cancel();
    assert.equal(start.toString('utf8'), '{"succ":1}  ');
  });
});

describe('wechat authorize page', () => {
  let page;
  before(async () => {
    page = await startWechatAuthorize({ mode: 'click' });
  });
  after(() => page.close());

  const open = (query) => fetch(`${page.url}/connect/qrconnect?${new URLSearchParams(query)}`);
  const query = {
    appid: 'wxapp',
    redirect_uri: 'http://127.0.0.1:9/',
    response_type: 'code',
    scope: 'snsapi_login',
    state: 'abc123',
  };
  const confirmTarget = async (response) => {
    const html = await response.text();
    return new URL(html.match(/id="confirm" href="([^"]+)"/)[1].replaceAll('&amp;', '&'));
  };

  test('sends the window back with code and the same state', async () => {
    const target = await confirmTarget(await open(query));
    assert.equal(target.origin + target.pathname, 'http://127.0.0.1:9/');
    assert.equal(target.searchParams.get('code'), 'wechat-code-1');
    assert.equal(target.searchParams.get('state'), 'abc123');
  });

  test('wrong-state and denied modes', async () => {
    page.setMode('wrong-state');
    assert.equal((await confirmTarget(await open(query))).searchParams.get('state'), 'abc123-wrong');
    page.setMode('denied');
    const denied = await confirmTarget(await open(query));
    assert.equal(denied.searchParams.get('code'), null);
    assert.equal(denied.searchParams.get('error'), 'access_denied');
    page.setMode('click');
  });

  test('refuses a query the login command would not build', async () => {
    assert.equal((await open({ ...query, scope: 'snsapi_base' })).status, 400);
    assert.equal((await open({ ...query, state: '' })).status, 400);
  });
});
