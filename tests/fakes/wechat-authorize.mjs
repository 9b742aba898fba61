// A fake of WeChat's QR-connect page for end-to-end tests, on 127.0.0.1.
// "/connect/qrconnect" with the query the login command builds shows a
// page that sends the window to redirect_uri with "code" and "state",
// after a short delay or when "#confirm" is clicked. "/" is a plain landing
// page, so the fake can also stand in for the redirect site.

import { createServer } from 'node:http';

import { listen, send } from './http-helpers.mjs';

const escapeHtml = (text) =>
  String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);

// Modes: 'redirect' (automatic, after delayMs), 'click' (only on #confirm),
// 'wrong-state' (automatic, with another state), 'denied' (automatic, with
// error=access_denied and no code).
export async function startWechatAuthorize({ port = 0, mode = 'redirect', delayMs = 300, code = 'wechat-code-1' } = {}) {
  const requests = [];
  const settings = { mode, delayMs, code };

  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const query = Object.fromEntries(url.searchParams);
    requests.push({ method: req.method, path: url.pathname, query });

    if (url.pathname === '/') return send(res, 200, '<!doctype html><title>orvane</title><p>orvane</p>', 'text/html; charset=utf-8');
    if (url.pathname !== '/connect/qrconnect') return send(res, 404, 'not found', 'text/plain');

    const { appid, redirect_uri: redirectUri, response_type: responseType, scope, state } = query;
    if (!appid || !redirectUri || responseType !== 'code' || scope !== 'snsapi_login' || !state)
      return send(res, 400, '<!doctype html><p id="invalid">参数错误</p>', 'text/html; charset=utf-8');

    let target;
    try {
      target = new URL(redirectUri);
    } catch {
      return send(res, 400, '<!doctype html><p id="invalid">redirect_uri 参数错误</p>', 'text/html; charset=utf-8');
    }
    if (settings.mode === 'denied') {
      target.searchParams.set('error', 'access_denied');
    } else {
      target.searchParams.set('code', settings.code);
    }
    target.searchParams.set('state', settings.mode === 'wrong-state' ? `${state}-wrong` : state);

    const automatic = settings.mode !== 'click';
    const page = `<!doctype html>
<html><head><meta charset="utf-8"><title>微信登录</title></head>
<body>
<div id="qrcode" style="width:200px;height:200px;border:1px solid #333">QR</div>
<p>请使用微信扫描二维码登录</p>
<a id="confirm" href="${escapeHtml(target.href)}">模拟扫码确认</a>
${automatic ? `<script>setTimeout(() => { location.href = ${JSON.stringify(target.href)}; }, ${Number(settings.delayMs)});</script>` : ''}
</body></html>`;
    send(res, 200, page, 'text/html; charset=utf-8');
  });

  const { url, port: actualPort, close } = await listen(server, port);
  return {
    url,
    port: actualPort,
    close,
    requests,
    setMode(next) {
      settings.mode = next;
    },
    setCode(next) {
      settings.code = next;
    },
  };
}
