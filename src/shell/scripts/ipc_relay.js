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

  window.addEventListener('kelvadra-ipc-request', (event) => {
    const text = String(event.detail);
    const cut = text.indexOf('\n');
    if (cut < 0) return;
    const id = text.slice(0, cut);
    // The native side answers the value's JSON text, or fails with the
    // error text; the envelope is put around the text without parsing it.
    channel.postMessage(text.slice(cut + 1)).then(
      (json) => reply(id, '{"ok":true,"value":' + String(json) + '}'),
      (error) => reply(id, JSON.stringify({ ok: false, error: String((error && error.message) || error) })),
    );
  });
})();
