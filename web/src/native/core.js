// The page's end of the desktop bridge. Inside our web view the framework's
// start-up script has put a desktop marker and the bridge on the global
// object; in a plain browser neither exists.

export function isDesktopApp() {
  return globalThis.__KELVADRA_DESKTOP__ === true;
}

// Resolves with the command's JSON answer, rejects with its error text.
export function invoke(cmd, args = {}) {
  const ipc = globalThis.__kelvadraIpc;
  if (!ipc) return Promise.reject('the desktop bridge is not available');
  return ipc.invoke(cmd, args);
}

// Like invoke, for commands whose bytes cross as they are: `body` (bytes)
// goes with the request; an answer of bytes resolves as an ArrayBuffer.
export function invokeBytes(cmd, args = {}, body = null) {
  const ipc = globalThis.__kelvadraIpc;
  if (!ipc) return Promise.reject('the desktop bridge is not available');
  return ipc.invokeBytes(cmd, args, body);
}

const handlers = new Map();
let receiving = false;

function receiveEvents() {
  if (receiving) return;
  receiving = true;
  window.addEventListener('kelvadra-ipc-event', (event) => {
    let message;
    try {
      message = JSON.parse(String(event.detail));
    } catch {
      return;
    }
    for (const id of message.ids || []) {
      const handler = handlers.get(id);
      if (handler) handler(message.payload);
    }
  });
}

// Listens for a native event of this window; resolves with the function
// that stops listening.
export async function listen(event, handler) {
  receiveEvents();
  const id = await invoke('event.listen', { event });
  handlers.set(id, handler);
  return async () => {
    if (!handlers.delete(id)) return;
    await invoke('event.unlisten', { event, id });
  };
}

// Bytes as base64 text, for commands that take them inside their JSON
// arguments (far smaller and faster than a JSON list of numbers).
export function bytesToBase64(bytes) {
  let text = '';
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + chunk));
  }
  return btoa(text);
}

export function base64ToBytes(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i);
  return bytes;
}
