// Isolated world of our own top-level pages: carries the page's requests to
// the native message handler and its answers back. Anything else in the page
// (frames, other origins) never sees the handler.
(() => {
  'use strict';
  if (window.top !== window || location.protocol !== 'kelvadra:' || location.host !== 'localhost') return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kelvadra;
  if (!channel) return;

  const reply = (id, envelope) =>
    window.dispatchEvent(new CustomEvent('kelvadra-ipc-reply', { detail: id + '\n' + envelope }));

  // Requests that carry bytes go with this page's token, which only this
  // world knows; it is asked for once, when first needed. Without the web
  // process extension they go by our scheme: bytes in the request's body and
  // in the answer's stream.
  let token = null;
  const pageToken = () => token || (token = channel.postMessage(true));
  const errorText = (error) => String((error && error.message) || error);

  const sendBytes = async (cmd, args, body) => {
    const headers = {
      'X-Kelvadra-Page': String(await pageToken()),
      'X-Kelvadra-Command': cmd,
      'X-Kelvadra-Args': encodeURIComponent(JSON.stringify(args).toWellFormed()),
    };
    if (body) headers['X-Kelvadra-Body'] = '1';
    const response = await fetch('kelvadra://localhost/__bridge/bytes', {
      method: 'POST', headers, body: body || null, cache: 'no-store',
    });
    if (!response.ok) throw await response.text();
    if (response.headers.get('Content-Type') === 'application/json') return { json: await response.text() };
    return { bytes: await response.arrayBuffer() };
  };

  // Where the web process extension gave this world its function, the
  // bytes go as a user message with a sealed memory file each way, and the
  // extension moves them between the file and the page's world itself; else
  // by the scheme, with the body cloned through this world. Nothing else in
  // this world needs the function.
  const sendMessage = typeof window.__kelvadraSendBytes === 'function' ? window.__kelvadraSendBytes : null;
  delete window.__kelvadraSendBytes;
  const sendByMessage = async (id, cmd, args) => {
    const pageTokenText = String(await pageToken());
    return new Promise((resolve, reject) => {
      sendMessage(pageTokenText, cmd, JSON.stringify(args).toWellFormed(), id, (kind, value) => {
        if (kind === 'delivered') resolve(null);
        else if (kind === 'json') resolve({ json: value });
        else reject(value);
      });
    });
  };

  // The detail is cloned into this world and back.
  window.addEventListener('kelvadra-ipc-bytes', (event) => {
    const request = event.detail;
    if (!request || typeof request !== 'object') return;
    const { id, cmd, args, hasBody, body } = request;
    const answer = (detail) => detail
      && window.dispatchEvent(new CustomEvent('kelvadra-ipc-bytes-reply', { detail: { id, ...detail } }));
    const fail = (error) => answer({ error: errorText(error) });
    if (!Number.isSafeInteger(id) || typeof cmd !== 'string' || !args || typeof args !== 'object'
        || (body != null && !(body instanceof ArrayBuffer))) {
      fail('malformed command request');
    } else if (sendMessage) {
      sendByMessage(id, cmd, args).then(answer, fail);
    } else if (hasBody && body === undefined) {
      answer({ wantBody: true });
    } else {
      sendBytes(cmd, args, body).then(answer, fail);
    }
  });

  window.addEventListener('kelvadra-ipc-request', (event) => {
    const text = String(event.detail);
    const cut = text.indexOf('\n');
    if (cut < 0) return;
    const id = text.slice(0, cut);
    // The native side answers the value's JSON text, or fails with the
    // error text; the envelope is put around the text without parsing it.
    channel.postMessage(text.slice(cut + 1)).then(
      (json) => reply(id, '{"ok":true,"value":' + String(json) + '}'),
      (error) => reply(id, JSON.stringify({ ok: false, error: errorText(error) })),
    );
  });
})();
