// A login page that reports back, for end-to-end tests of the login window,
// on 127.0.0.1: every path serves one page that runs `script`, in which
// `report(text)` sends a text to the fake. The texts arrive in `reports`, in
// order; a script that reports at each run counts the page's loads (the
// report is never cached).

import { createServer } from 'node:http';

import { listen, send } from './http-helpers.mjs';

export async function startLoginPage(script) {
  const reports = [];
  const server = createServer((req, res) => {
    if (req.url.startsWith('/report?')) {
      reports.push(decodeURIComponent(req.url.slice('/report?'.length)));
      return send(res, 200, '', 'text/plain');
    }
    return send(res, 200, `<!doctype html><title>login</title><p>scan</p><script>
      const report = (text) => fetch('/report?' + encodeURIComponent(text), { cache: 'no-store' });
      ${script}
    </script>`, 'text/html');
  });
  return { ...(await listen(server, 0)), reports };
}
