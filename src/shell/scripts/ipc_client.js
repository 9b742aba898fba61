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

  // A command whose bytes cross as they are: `body` (an ArrayBuffer or a
  // view of one) goes with the request, and an answer of bytes comes back as
  // an ArrayBuffer; other answers are the command's JSON value. Where the web
  // process extension carries them, it takes the body from this world and
  // hands the answer's bytes to it directly (`takeBody`, `deliverBytes`), so
  // that they are not cloned from world to world; else the relay asks for
  // the body with the request.
  const pendingBytes = new Map();
  const bodies = new Map();

  const settleBytes = (id) => {
    const entry = pendingBytes.get(id);
    pendingBytes.delete(id);
    bodies.delete(id);
    return entry;
  };

  const takeBody = (id) => {
    const body = bodies.get(id);
    bodies.delete(id);
    return body || null;
  };

  const deliverBytes = (id, bytes) => {
    const entry = bytes instanceof ArrayBuffer && pendingBytes.has(id) ? settleBytes(id) : null;
    if (entry) entry.resolve(bytes);
  };

  // A view of part of a buffer, as a buffer of its own; a whole one as it is.
  const ownBuffer = (view) => (view.byteOffset === 0 && view.byteLength === view.buffer.byteLength
    ? view.buffer : view.buffer.slice(view.byteOffset, view.byteOffset + view.byteLength));

  window.addEventListener('kelvadra-ipc-bytes-reply', (event) => {
    const answer = event.detail;
    const entry = answer && pendingBytes.get(answer.id);
    if (!entry) return;
    if (answer.wantBody) {
      // Cloned into the relay's world: a view would take its whole buffer along.
      const { request } = entry;
      const body = takeBody(request.id);
      window.dispatchEvent(new CustomEvent('kelvadra-ipc-bytes', { detail: { ...request, body: body && ownBuffer(body) } }));
      return;
    }
    settleBytes(answer.id);
    if (answer.bytes instanceof ArrayBuffer) entry.resolve(answer.bytes);
    else if (typeof answer.json === 'string') {
      try {
        entry.resolve(JSON.parse(answer.json));
      } catch (error) {
        entry.reject('malformed answer from the native side');
      }
    } else entry.reject(String(answer.error));
  });

  function invokeBytes(cmd, args = {}, body = null) {
    return new Promise((resolve, reject) => {
      let request;
      let bytes = null;
      try {
        // The arguments are cloned as plain JSON, as on the other path.
        request = { id: nextId++, cmd: String(cmd), args: JSON.parse(JSON.stringify(args)), hasBody: body != null };
        // The extension copies the bytes out of a view itself, so a part of a
        // larger buffer is not copied here first.
        if (body != null) {
          bytes = ArrayBuffer.isView(body) ? new Uint8Array(body.buffer, body.byteOffset, body.byteLength) : new Uint8Array(body);
        }
      } catch (error) {
        reject(String(error));
        return;
      }
      pendingBytes.set(request.id, { resolve, reject, request });
      if (bytes) bodies.set(request.id, bytes);
      window.dispatchEvent(new CustomEvent('kelvadra-ipc-bytes', { detail: request }));
    });
  }

  // Channels: native code sends numbered messages; each callback gets them
  // in that order, whatever order they arrive in.
  const channels = new Map();
  let nextChannel = 1;

  window.addEventListener('kelvadra-ipc-channel', (event) => {
    let message;
    try {
      message = JSON.parse(String(event.detail));
    } catch (error) {
      return;
    }
    const entry = channels.get(message.id);
    if (!entry || !Number.isInteger(message.index) || message.index < entry.next) return;
    entry.early.set(message.index, message.message);
    while (entry.early.has(entry.next)) {
      const value = entry.early.get(entry.next);
      entry.early.delete(entry.next);
      entry.next += 1;
      try {
        entry.callback(value);
      } catch (error) {
        setTimeout(() => { throw error; });
      }
    }
  });

  // A channel goes into a command's arguments as it is.
  function channel(callback) {
    if (typeof callback !== 'function') throw new TypeError('a channel needs a callback');
    const id = nextChannel++;
    channels.set(id, { callback, next: 0, early: new Map() });
    return Object.freeze({
      id,
      close: () => channels.delete(id),
      toJSON: () => ({ __kelvadraChannel: id }),
    });
  }

  Object.defineProperty(window, '__kelvadraIpc', { value: Object.freeze({ invoke, invokeBytes, channel, takeBody, deliverBytes }) });
  Object.defineProperty(window, '__KELVADRA_DESKTOP__', { value: true });
})();
