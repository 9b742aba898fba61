// A stand-in QR-connect page that only looks at what a remote page in the
// login window can reach of our bridge: the globals our own pages get, and a
// refresh command sent the way our pages send commands. It reports its
// findings back and then stays until the window is closed.
import http from 'node:http';

export const PROBE_UID = 'bridge-probe';

const PROBE_SCRIPT = `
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

export async function startBridgeProbePage() {
  const probes = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname === '/probe') {
      probes.push(JSON.parse(decodeURIComponent(url.search.slice(1))));
      res.writeHead(204).end();
      return;
    }
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(`<!doctype html><title>probe</title><script>${PROBE_SCRIPT}</script>`);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    probes,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
