import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { base64ToBytes, bytesToBase64, invoke, isDesktopApp, listen } from './core.js';
import * as dialog from './dialog.js';
import * as fs from './fs.js';
import * as path from './path.js';
import { onDragDropEvent } from './webview.js';

// The bridge as the framework's start-up script provides it.
function installBridge(answer) {
  const calls = [];
  globalThis.__KELVADRA_DESKTOP__ = true;
  globalThis.__kelvadraIpc = {
    invoke: vi.fn((cmd, args) => {
      calls.push([cmd, args]);
      return Promise.resolve(answer(cmd, args));
    }),
    invokeBytes: vi.fn((cmd, args, body) => {
      calls.push([cmd, args, body]);
      return Promise.resolve(answer(cmd, args));
    }),
  };
  return calls;
}

afterEach(() => {
  delete globalThis.__KELVADRA_DESKTOP__;
  delete globalThis.__kelvadraIpc;
});

describe('outside the desktop window', () => {
  it('is not the desktop app and invoke rejects with a text', async () => {
    expect(isDesktopApp()).toBe(false);
    await expect(invoke('fetch_user_info', {})).rejects.toBe('the desktop bridge is not available');
  });

  it('needs a true marker, not a truthy one', () => {
    globalThis.__KELVADRA_DESKTOP__ = 'yes';
    expect(isDesktopApp()).toBe(false);
  });
});

describe('bindings', () => {
  let calls;
  beforeEach(() => {
    calls = installBridge((cmd) => (cmd === 'fs.read_file' ? new Uint8Array([0, 1, 2, 255]).buffer : cmd === 'event.listen' ? 7 : null));
  });

  it('send the wire commands with their arguments', async () => {
    await dialog.open({ directory: true, multiple: false });
    await dialog.message('你好');
    await fs.exists('/h/a');
    await fs.mkdir('/h/K', { recursive: true });
    await path.homeDir();
    await path.join('/h', 'K', 'a.png');
    await path.basename('/h/a.png');
    expect(calls).toEqual([
      ['dialog.open', { directory: true, multiple: false }],
      ['dialog.message', { message: '你好' }],
      ['fs.exists', { path: '/h/a' }],
      ['fs.mkdir', { path: '/h/K', recursive: true }],
      ['path.known_folder', { folder: 'home' }],
      ['path.join', { paths: ['/h', 'K', 'a.png'] }],
      ['path.basename', { path: '/h/a.png' }],
    ]);
  });

  it('carry file bytes as they are both ways', async () => {
    expect(await fs.readFile('/h/a')).toEqual(new Uint8Array([0, 1, 2, 255]));
    expect(calls.at(-1)).toEqual(['fs.read_file', { path: '/h/a' }, null]);
    await fs.writeFile('/h/b', new Uint8Array([0, 1, 2, 255]));
    expect(calls.at(-1)).toEqual(['fs.write_file', { path: '/h/b' }, new Uint8Array([0, 1, 2, 255])]);
    await fs.writeFile('/h/c', [7, 8]);
    expect(calls.at(-1)).toEqual(['fs.write_file', { path: '/h/c' }, new Uint8Array([7, 8])]);
  });

  it('round-trip every byte value across chunk boundaries', () => {
    const bytes = Uint8Array.from({ length: 0x8000 * 2 + 5 }, (_, i) => (i * 31) % 256);
    expect(base64ToBytes(bytesToBase64(bytes))).toEqual(bytes);
    expect(bytesToBase64(new Uint8Array())).toBe('');
  });

  it('deliver native drop events to the handler until unlistened', async () => {
    const seen = [];
    const unlisten = await onDragDropEvent((event) => seen.push(event));
    expect(calls.at(-1)).toEqual(['event.listen', { event: 'drag-drop' }]);
    const send = (ids, payload) =>
      window.dispatchEvent(new CustomEvent('kelvadra-ipc-event', { detail: JSON.stringify({ event: 'drag-drop', ids, payload }) }));
    send([7], { type: 'drop', paths: ['/x/a.png'], position: { x: 1, y: 2 } });
    send([8], { type: 'leave' });
    await unlisten();
    expect(calls.at(-1)).toEqual(['event.unlisten', { event: 'drag-drop', id: 7 }]);
    send([7], { type: 'leave' });
    expect(seen).toEqual([{ type: 'drop', paths: ['/x/a.png'], position: { x: 1, y: 2 } }]);
  });

  it('pass a rejection through as the error text', async () => {
    globalThis.__kelvadraIpc.invoke = () => Promise.reject('forbidden path: /etc/x');
    await expect(fs.exists('/etc/x')).rejects.toBe('forbidden path: /etc/x');
    await expect(listen('drag-drop', () => {})).rejects.toBe('forbidden path: /etc/x');
  });
});
