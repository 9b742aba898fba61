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

  // Requests that carry bytes go by our scheme: bytes in the request's body
  // and in the answer's stream, with this page's token, which only this
  // world knows. The token is asked for once, when first needed.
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

  // The detail is cloned into this world and back, an ArrayBuffer included.
  window.addEventListener('kelvadra-ipc-bytes', (event) => {
    const request = event.detail;
    if (!request || typeof request !== 'object') return;
    const { id, cmd, args, body } = request;
    const answer = (detail) => window.dispatchEvent(new CustomEvent('kelvadra-ipc-bytes-reply', { detail: { id, ...detail } }));
    if (typeof cmd !== 'string' || !args || typeof args !== 'object' || (body != null && !(body instanceof ArrayBuffer))) {
      answer({ error: 'malformed command request' });
      return;
    }
    sendBytes(cmd, args, body).then(answer, (error) => answer({ error: errorText(error) }));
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
