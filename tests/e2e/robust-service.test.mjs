// The real program against a hostile account service: each reply that once
// crashed it, grew it without bound or was wrongly accepted now reaches the
// page as the right error text, and the program answers the next request.
// (Stalled services are covered by the HTTP client's own tests, with a
// shortened stall limit.)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';

import { startSession, waitFor } from './harness/index.mjs';
import { DEFAULT_MAIL_ACCOUNT, ENDPOINTS, startAccountService } from '../fakes/account-service.mjs';

const { mail: MAIL, password: PASSWORD, user: USER } = DEFAULT_MAIL_ACCOUNT;
const GOOD_USER_REPLY = JSON.stringify({ succ: 1, user: USER });
const BOM = Buffer.from([0xef, 0xbb, 0xbf]);

let session;
let service;
let app;

const commands = {
  fetch_user_info: { endpoint: ENDPOINTS.userGet, args: { uid: USER.uid, token: USER.token } },
  login_with_mail: { endpoint: ENDPOINTS.mailLogin, args: { mail: MAIL, password: PASSWORD } },
};

before(async () => {
  service = await startAccountService();
  session = await startSession();
  app = await session.launch({ env: { KELVADRA_ACCOUNT_API_BASE: service.url } });
});

after(async () => {
  await session?.close();
  await service?.close();
});

test('hostile replies reach the page as error texts and the program lives on', async () => {
  const cases = [
    {
      name: 'a failure reply nested 200,000 levels deep',
      command: 'fetch_user_info',
      reply: { body: `{"succ":0,"msg":${'['.repeat(200_000)}${']'.repeat(200_000)}}` },
      error: /^响应解析失败: nesting deeper than \d+ levels at line 1 column \d+$/,
    },
    {
      name: 'a body that never ends',
      command: 'login_with_mail',
      reply: { endless: true, body: GOOD_USER_REPLY },
      error: /^读取响应失败: .*response body larger than \d+ bytes$/,
    },
    {
      name: 'a body that never ends, with an error status',
      command: 'fetch_user_info',
      reply: { endless: true, status: 500, body: '' },
      error: /^读取响应失败: /,
    },
    {
      name: 'a NUL byte and junk after the value',
      command: 'fetch_user_info',
      reply: { body: Buffer.concat([Buffer.from(GOOD_USER_REPLY), Buffer.from('\0<junk>')]) },
      error: /^响应解析失败: invalid character NUL at line 1 column \d+$/,
    },
    {
      name: 'a byte order mark before the value',
      command: 'login_with_mail',
      reply: { body: Buffer.concat([BOM, Buffer.from(GOOD_USER_REPLY)]) },
      error: /^响应解析失败: invalid byte order mark at line 1 column 1$/,
    },
  ];
  for (const c of cases) {
    const { endpoint, args } = commands[c.command];
    service.script(endpoint, c.reply);
    const answer = await app.invoke(c.command, args);
    assert.equal(answer.ok, false, `${c.name}: answered ${JSON.stringify(answer.value)}`);
    assert.match(String(answer.error), c.error, c.name);

    assert.notEqual(app.pid(), null, `${c.name}: the program ended`);
    const next = await app.invoke(c.command, args);
    assert.equal(next.ok, true, `${c.name}: the next request failed with ${next.error}`);
  }
});

test('control characters from outside reach standard output escaped', async () => {
  // The refresh writes the uid it was asked for into its diagnostic line.
  const uid = '\u001b[2J\u001b]0;owned\u0007\u009b31m';
  const answer = await app.invoke('fetch_user_info', { uid, token: 'x' });
  assert.equal(answer.ok, false);
  const line = await waitFor(
    async () => (await readFile(app.stdoutFile, 'utf8')).split('\n').find((l) => l.startsWith('[user_get] uid=\\u001b')),
    { what: 'the refresh diagnostic line' },
  );
  assert.equal(line, '[user_get] uid=\\u001b[2J\\u001b]0;owned\\u0007\\u009b31m, succ=false');
  const output = await readFile(app.stdoutFile, 'utf8');
  for (const raw of ['\u001b', '\u0007', '\u009b']) assert.equal(output.includes(raw), false);
});
