// Main world of our own pages: the desktop marker and the page's end of the
// command bridge. Requests and answers travel as DOM events with string
// details to the relay, which lives in an isolated world the page cannot
// reach; only the relay can talk to the native side.
(() => {
  'use strict';
  if (window.top !== window) return;
  const pending = new Map();
  let nextId = 1;

  window.addEventListener('kelvadra-ipc-reply', (event) => {
    const text = String(event.detail);
    const cut = text.indexOf('\n');
    const id = Number(text.slice(0, cut));
    const entry = pending.get(id);
    if (!entry) return;
    pending.delete(id);
    let envelope;
    try {
      envelope = JSON.parse(text.slice(cut + 1));
    } catch (error) {
      entry.reject('malformed answer from the native side');
      return;
    }
    if (envelope.ok) entry.resolve(envelope.value);
    else entry.reject(envelope.error);
  });

  function invoke(cmd, args = {}) {
    return new Promise((resolve, reject) => {
      let body;
      try {
        body = JSON.stringify({ cmd: String(cmd), args });
      } catch (error) {
        reject(String(error));
        return;
      }
      const id = nextId++;
      pending.set(id, { resolve, reject });
      window.dispatchEvent(new CustomEvent('kelvadra-ipc-request', { detail: id + '\n' + body }));
    });
  }

  Object.defineProperty(window, '__kelvadraIpc', { value: Object.freeze({ invoke }) });
  Object.defineProperty(window, '__KELVADRA_DESKTOP__', { value: true });
})();
