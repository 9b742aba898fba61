// A fake of the maker's account web service for end-to-end tests, on
// 127.0.0.1. It serves the three endpoints with working default replies
// and lets a test script the next reply of an endpoint.

import { createHash } from 'node:crypto';
import { createServer } from 'node:http';

import { listen, readBody, send, sendEndless } from './http-helpers.mjs';

export const ENDPOINTS = {
  userGet: '/content/user_get.php',
  mailLogin: '/content/user_create_mail.php',
  wechatExchange: '/content/user_create_minip_pc.php',
};

export const DEFAULT_MAIL_ACCOUNT = {
  mail: 'tester@orvane.test',
  password: 'Passw0rd!',
  user: { uid: '10086', token: 'token-10086', nickName: '测试用户' },
};

export const DEFAULT_WECHAT_ACCOUNT = {
  code: 'wechat-code-1',
  user: { uid: '20001', token: 'token-20001', nickName: '微信用户' },
};

// The program's compiled-in signing text (KELVADRA_REQUEST_SIGNING_TEXT).
export const DEFAULT_SIGNING_TEXT = 'Kv7q';

const md5 = (text) => createHash('md5').update(text, 'utf8').digest('hex');

export async function startAccountService({
  port = 0,
  signingText = DEFAULT_SIGNING_TEXT,
  mailAccounts = [DEFAULT_MAIL_ACCOUNT],
  wechatAccounts = [DEFAULT_WECHAT_ACCOUNT],
} = {}) {
  const requests = [];
  const scripted = new Map(); // endpoint path -> queue of replies
  const users = new Map(); // uid -> user record, as issued by a login
  for (const account of [...mailAccounts, ...wechatAccounts]) users.set(account.user.uid, { ...account.user });

  const defaultReply = {
    [ENDPOINTS.mailLogin]: (request) => {
      const { mail = '', password = '', secret = '' } = request.form;
      if (secret !== md5(mail + password + signingText)) return { body: { succ: 0, msg: '签名错误' } };
      const account = mailAccounts.find((a) => a.mail === mail && a.password === password);
      if (!account) return { body: { succ: 0, msg: '邮箱或密码错误' } };
      return { body: { succ: 1, user: users.get(account.user.uid) } };
    },
    [ENDPOINTS.userGet]: (request) => {
      const user = users.get(request.form.uid ?? '');
      if (!user || user.token !== request.form.token) return { body: { succ: 0, msg: 'token 无效' } };
      return { body: { succ: 1, user } };
    },
    [ENDPOINTS.wechatExchange]: (request) => {
      const account = wechatAccounts.find((a) => a.code === request.query.code);
      if (!account) return { body: { succ: 0, message: 'code 无效' } };
      return { body: { succ: 1, user: users.get(account.user.uid) } };
    },
  };

  const server = createServer(async (req, res) => {
    const raw = await readBody(req);
    const url = new URL(req.url, 'http://127.0.0.1');
    const isForm = (req.headers['content-type'] ?? '').startsWith('application/x-www-form-urlencoded');
    const request = {
      method: req.method,
      path: url.pathname,
      query: Object.fromEntries(url.searchParams),
      headers: req.headers,
      body: raw.toString('utf8'),
      form: isForm ? Object.fromEntries(new URLSearchParams(raw.toString('utf8'))) : {},
    };
    requests.push(request);

    const queue = scripted.get(url.pathname);
    const reply = queue?.length ? queue.shift() : defaultReply[url.pathname]?.(request);
    if (!reply) return send(res, 404, JSON.stringify({ succ: 0, msg: 'not found' }), 'application/json');
    if (reply.hang) return; // never answers; close() ends the connection
    const answer = () => {
      const body = typeof reply.body === 'string' || Buffer.isBuffer(reply.body) ? reply.body : JSON.stringify(reply.body ?? {});
      const contentType = reply.contentType ?? 'application/json; charset=utf-8';
      if (reply.endless) sendEndless(res, reply.status ?? 200, body, contentType);
      else send(res, reply.status ?? 200, body, contentType);
    };
    if (reply.delayMs) setTimeout(answer, reply.delayMs);
    else answer();
  });

  const { url, port: actualPort, close } = await listen(server, port);
  return {
    url,
    port: actualPort,
    close,
    requests,
    // The next request to `endpoint` (a path of ENDPOINTS) gets this reply:
    // { status = 200, body (text, Buffer or a value sent as JSON),
    //   contentType, delayMs, hang, endless }. Replies queue up in order.
    script(endpoint, reply) {
      if (!scripted.has(endpoint)) scripted.set(endpoint, []);
      scripted.get(endpoint).push(reply);
    },
    // Changes what later replies say about an account (a new nickname, say).
    updateUser(uid, fields) {
      users.set(uid, { ...users.get(uid), ...fields });
    },
  };
}
