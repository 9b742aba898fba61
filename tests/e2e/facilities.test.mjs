// The framework's own facilities (app, window, web view, path, event, and
// the channels), asked from the page through the bridge of the real program;
// answers are checked against what X reports.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readlink, writeFile } from 'node:fs/promises';
import { execFile, spawn } from 'node:child_process';
import path from 'node:path';
import { promisify } from 'node:util';

import { startSession, waitFor } from './harness/index.mjs';

const run = promisify(execFile);

let session;
let app;
let x; // what X says of the screen, the window and the pointer

const invalid = (key, cmd, detail) => ({ ok: false, error: `invalid args \`${key}\` for command \`${cmd}\`: ${detail}` });
const missing = (key, cmd) => invalid(key, cmd, `command ${cmd} missing required key ${key}`);
const ok = (value) => ({ ok: true, value });
const err = (error) => ({ ok: false, error });

before(async () => {
  session = await startSession();
  const folders = await session.userFolders();
  await writeFile(path.join(folders.configHome, 'user-dirs.dirs'), 'XDG_PICTURES_DIR="$HOME/Bilder"\n');
  app = await session.launch({ folders });
  const [id] = await session.windowsTitled('Kelvadra');
  await session.xdotool('windowfocus', '--sync', id);
  await session.xdotool('mousemove', '--sync', '321', '234');
  const geometry = await session.xdotool('getwindowgeometry', id);
  const [, left, top] = geometry.match(/Position: (-?\d+),(-?\d+)/).map(Number);
  const [, width, height] = geometry.match(/Geometry: (\d+)x(\d+)/).map(Number);
  const [screenWidth, screenHeight] = (await session.xdotool('getdisplaygeometry')).trim().split(' ').map(Number);
  const pointer = await session.xdotool('getmouselocation');
  x = {
    window: { position: { x: left, y: top }, size: { width, height } },
    screen: { width: screenWidth, height: screenHeight },
    pointer: { x: Number(pointer.match(/x:(\d+)/)[1]), y: Number(pointer.match(/y:(\d+)/)[1]) },
    cwd: await readlink(`/proc/${await app.pid()}/cwd`),
  };
});

after(async () => {
  await session?.close();
});

test('every granted command of the facilities answers, with valid and with wrong arguments', async () => {
  const monitors = await app.invoke('window.monitors');
  assert.equal(monitors.ok, true, monitors.error);
  assert.equal(monitors.value.length, 1, 'Xvfb has one screen');
  const [monitor] = monitors.value;
  assert.equal(typeof monitor.name, 'string');
  assert.deepEqual(monitor, { name: monitor.name, position: { x: 0, y: 0 }, size: x.screen, scaleFactor: 1 });
  const listener = await app.invoke('app.add_listener', { event: 'resumed' });
  assert.equal(typeof listener.value, 'number');

  const cases = [
    ['app.name', {}, ok('Kelvadra')],
    ['app.version', {}, ok('0.1.0')],
    ['app.framework_version', {}, ok('1.0.0')],
    ['app.identifier', {}, ok('com.orvane.kelvadradesk')],
    ['app.bundle_type', {}, ok(null)],
    ['app.add_listener', { event: 7 }, invalid('event', 'app.add_listener', 'invalid type: integer `7`, expected a string')],
    ['app.remove_listener', { event: 'resumed', id: listener.value }, ok(null)],
    ['app.remove_listener', { event: 'resumed' }, invalid('id', 'app.remove_listener', 'expected a listener number')],

    ['event.emit', { event: 'nobody-listens', payload: 1 }, ok(null)],
    ['event.emit', { event: 'no spaces' }, invalid('event', 'event.emit', 'an event name has only letters, digits, `-`, `/`, `:` and `_`')],
    ['event.emit_to', { target: 'main', event: 'nobody-listens' }, ok(null)],
    ['event.emit_to', { event: 'x' }, missing('target', 'event.emit_to')],
    ['event.listen', { event: 'x', handler: 'not a channel' }, invalid('handler', 'event.listen', 'expected a channel')],
    ['event.unlisten', { event: 'x', id: 'one' }, invalid('id', 'event.unlisten', 'expected a listener number')],

    ['path.known_folder', { folder: 'home' }, ok(app.home)],
    ['path.known_folder', { folder: 'config' }, ok(app.folders.configHome)],
    ['path.known_folder', { folder: 'data' }, ok(app.folders.dataHome)],
    ['path.known_folder', { folder: 'cache' }, ok(app.folders.cacheHome)],
    ['path.known_folder', { folder: 'runtime' }, ok(app.folders.runtimeDir)],
    ['path.known_folder', { folder: 'temp' }, ok('/tmp')],
    ['path.known_folder', { folder: 'picture' }, ok(path.join(app.home, 'Bilder'))],
    ['path.known_folder', { folder: 'desktop' }, ok(path.join(app.home, 'Desktop'))],
    ['path.known_folder', { folder: 'video' }, err('the video folder is not set for this user')],
    ['path.known_folder', { folder: 'attic' }, err('unknown folder: attic')],
    ['path.known_folder', { folder: 9 }, invalid('folder', 'path.known_folder', 'invalid type: integer `9`, expected a string')],
    ['path.resolve', { paths: ['/a/b', '../c', 'd/./e/'] }, ok('/a/c/d/e')],
    ['path.resolve', { paths: ['here', '..', 'there.png'] }, ok(path.join(x.cwd, 'there.png'))],
    ['path.resolve', { paths: '/a' }, invalid('paths', 'path.resolve', 'expected a list of strings')],
    ['path.normalize', { path: '/a//b/../c/.' }, ok('/a/c')],
    ['path.normalize', { path: 'a/../../b/' }, ok('../b/')],
    ['path.normalize', {}, missing('path', 'path.normalize')],
    ['path.join', { paths: ['/a', 'b', 'c.png'] }, ok('/a/b/c.png')],
    ['path.join', { paths: [1] }, invalid('paths', 'path.join', 'expected a list of strings')],
    ['path.dirname', { path: '/a/b/c.png' }, ok('/a/b')],
    ['path.dirname', { path: '/' }, err('the path has no parent folder: /')],
    ['path.dirname', { path: null }, invalid('path', 'path.dirname', 'invalid type: null, expected a string')],
    ['path.extname', { path: '/a/b/c.tar.png' }, ok('png')],
    ['path.extname', { path: '/a/.hidden' }, err('the path has no extension: /a/.hidden')],
    ['path.basename', { path: '/a/b/c.png' }, ok('c.png')],
    ['path.basename', { path: 5 }, invalid('path', 'path.basename', 'invalid type: integer `5`, expected a string')],
    ['path.is_absolute', { path: '/a' }, ok(true)],
    ['path.is_absolute', { path: 'a/b' }, ok(false)],
    ['path.is_absolute', { path: [] }, invalid('path', 'path.is_absolute', 'invalid type: sequence, expected a string')],

    ['window.current_monitor', {}, ok(monitor)],
    ['window.primary_monitor', {}, ok(monitor)],
    ['window.monitor_at_point', { x: 10, y: x.screen.height - 1 }, ok(monitor)],
    ['window.monitor_at_point', { x: x.screen.width + 10, y: 0 }, ok(null)],
    ['window.monitor_at_point', { x: -1e300, y: 1e300 }, ok(null)],
    ['window.monitor_at_point', { x: '10', y: 0 }, invalid('x', 'window.monitor_at_point', 'expected a number')],
    ['window.cursor_position', {}, ok(x.pointer)],
    ['window.windows', {}, ok(['main'])],
    ['window.inner_position', {}, ok(x.window.position)],
    ['window.outer_position', {}, ok(x.window.position)], // no window manager draws a frame here
    ['window.inner_size', {}, ok(x.window.size)],
    ['window.outer_size', { label: 'main' }, ok(x.window.size)],
    ['window.inner_size', { label: 'login' }, err('window not found: login')],
    ['window.inner_size', { label: 3 }, invalid('label', 'window.inner_size', 'invalid type: integer `3`, expected a string')],
    ['window.is_fullscreen', {}, ok(false)],
    ['window.is_minimized', {}, ok(false)],
    ['window.is_maximized', {}, ok(false)],
    ['window.is_focused', {}, ok(true)],
    ['window.is_decorated', {}, ok(true)],
    ['window.is_resizable', {}, ok(true)],
    ['window.is_maximizable', {}, ok(true)],
    ['window.is_minimizable', {}, ok(true)],
    ['window.is_closable', {}, ok(true)],
    ['window.is_visible', {}, ok(true)],
    ['window.is_enabled', {}, ok(true)],
    ['window.is_always_on_top', {}, ok(false)],
    ['window.scale_factor', {}, ok(1)],
    ['window.theme', {}, ok('light')],
    ['window.title', {}, ok('Kelvadra')],

    ['webview.list', {}, ok([{ label: 'main', windowLabel: 'main' }])],
    ['webview.position', {}, ok({ x: 0, y: 0 })],
    ['webview.size', {}, ok(x.window.size)],
    ['webview.size', { label: 'login' }, err('window not found: login')],
  ];
  for (const [cmd, args, expected] of cases) {
    assert.deepEqual(await app.invoke(cmd, args), expected, `${cmd} ${JSON.stringify(args)}`);
  }
});

test('the tray icon set is granted but has no facility; window-changing commands are refused', async () => {
  const tray = ['new', 'by_id', 'remove_by_id', 'set_icon', 'set_menu', 'set_tooltip', 'set_title', 'set_visible',
    'set_temp_dir', 'set_icon_as_template', 'set_menu_on_left_click'];
  for (const name of tray) {
    assert.deepEqual(await app.invoke(`tray.${name}`, {}), err(`Command tray.${name} not found`));
  }
  const changing = ['window.close', 'window.destroy', 'window.hide', 'window.show', 'window.maximize', 'window.minimize',
    'window.unmaximize', 'window.set_title', 'window.set_size', 'window.set_position', 'window.set_fullscreen',
    'window.set_focus', 'window.start_dragging', 'webview.set_size', 'webview.set_position', 'webview.close',
    'channel.fetch'];
  for (const cmd of changing) {
    assert.deepEqual(await app.invoke(cmd, { label: 'main' }), err(`Command ${cmd} is not allowed for window main`));
  }
  assert.deepEqual(await app.invoke('window.title'), ok('Kelvadra'), 'the window is still there');
});

// Events reach the page in the order they were sent: once the last one is
// heard, everything sent before it has arrived or never will.
test('events reach the listeners of all windows or of the target only', async () => {
  const heard = await app.runInPage(async () => {
    const ipc = window.__kelvadraIpc;
    const got = [];
    const id = await ipc.invoke('event.listen', { event: 'news' });
    const last = await ipc.invoke('event.listen', { event: 'last' });
    const done = new Promise((resolve) => {
      window.addEventListener('kelvadra-ipc-event', (e) => {
        const message = JSON.parse(e.detail);
        if (message.ids.includes(id)) got.push(message.payload);
        if (message.ids.includes(last)) resolve();
      });
    });
    await ipc.invoke('event.emit', { event: 'news', payload: { n: 1 } });
    await ipc.invoke('event.emit_to', { target: 'main', event: 'news', payload: 2 });
    await ipc.invoke('event.emit_to', { target: { label: 'main' }, event: 'news', payload: 3 });
    await ipc.invoke('event.emit_to', { target: 'elsewhere', event: 'news', payload: 'lost' });
    await ipc.invoke('event.emit', { event: 'other-news', payload: 'not listened' });
    await ipc.invoke('event.unlisten', { event: 'news', id });
    await ipc.invoke('event.emit', { event: 'news', payload: 'after unlisten' });
    await ipc.invoke('event.emit', { event: 'last' });
    await done;
    return got;
  });
  assert.deepEqual(heard, [{ n: 1 }, 2, 3]);
});

test('a listener with a handler channel gets its events there, in order', async () => {
  const heard = await app.runInPage(async () => {
    const ipc = window.__kelvadraIpc;
    const got = [];
    let all;
    const done = new Promise((resolve) => { all = resolve; });
    const channel = ipc.channel((message) => {
      got.push(message);
      if (got.length === 40) all();
    });
    const id = await ipc.invoke('event.listen', { event: 'tick', handler: channel });
    await Promise.all(Array.from({ length: 40 }, (_, i) => ipc.invoke('event.emit', { event: 'tick', payload: i })));
    await done;
    return { id, got };
  });
  assert.deepEqual(heard.got, Array.from({ length: 40 }, (_, i) => ({ event: 'tick', id: heard.id, payload: i })));
});

test('the page\'s end of a channel hands messages on in index order', async () => {
  // The messages arrive as the native side dispatches them; here the page
  // dispatches them itself, out of order, with one repeated.
  const got = await app.runInPage(() => {
    const got = [];
    const channel = window.__kelvadraIpc.channel((message) => got.push(message));
    const send = (index, message) => window.dispatchEvent(new CustomEvent('kelvadra-ipc-channel', {
      detail: JSON.stringify({ id: channel.id, index, message }),
    }));
    send(2, 'c');
    send(0, 'a');
    send(0, 'again');
    send(1, 'b');
    send(3, 'd');
    return got;
  });
  assert.deepEqual(got, ['a', 'b', 'c', 'd']);
});

test('the developer tools open and close docked in the view', async () => {
  const before = await app.runInPage(() => window.innerHeight);
  assert.deepEqual(await app.invoke('webview.toggle_devtools'), ok(null));
  await waitFor(async () => (await app.runInPage(() => window.innerHeight)) < before, { what: 'the docked tools' });
  assert.deepEqual(await app.invoke('webview.toggle_devtools'), ok(null));
  await waitFor(async () => (await app.runInPage(() => window.innerHeight)) === before, { what: 'the tools to close' });
});

test('under a window manager: maximise toggles, the frame counts in the outer size, GTK prefers dark', async () => {
  const managed = await startSession();
  const folders = await managed.userFolders();
  await mkdir(path.join(folders.configHome, 'gtk-3.0'), { recursive: true });
  await writeFile(path.join(folders.configHome, 'gtk-3.0', 'settings.ini'),
    '[Settings]\ngtk-application-prefer-dark-theme=1\n');
  const wm = spawn('jwm', [], { env: managed.env(folders), stdio: 'ignore' });
  try {
    await waitFor(async () => {
      const root = await run('xprop', ['-display', managed.display, '-root', '_NET_SUPPORTING_WM_CHECK']).catch(() => null);
      return root && /window id/.test(root.stdout);
    }, { what: 'the window manager' });
    const framed = await managed.launch({ folders });
    const value = async (cmd) => (await framed.invoke(cmd)).value;
    assert.equal(await value('window.theme'), 'dark');
    const inner = await value('window.inner_size');
    const outer = await value('window.outer_size');
    assert.deepEqual(inner, { width: 1200, height: 800 });
    assert.ok(outer.width >= inner.width && outer.height > inner.height, JSON.stringify(outer));
    const [innerAt, outerAt] = [await value('window.inner_position'), await value('window.outer_position')];
    assert.ok(innerAt.y > outerAt.y, `${JSON.stringify(innerAt)} below ${JSON.stringify(outerAt)}`);

    assert.equal(await value('window.is_maximized'), false);
    assert.deepEqual(await framed.invoke('window.toggle_maximize'), ok(null));
    await waitFor(() => value('window.is_maximized'), { what: 'the maximised window' });
    const maximised = await value('window.inner_size');
    assert.ok(maximised.width > inner.width && maximised.height > inner.height, JSON.stringify(maximised));
    assert.deepEqual(await framed.invoke('window.toggle_maximize'), ok(null));
    await waitFor(async () => !(await value('window.is_maximized')), { what: 'the window restored' });
    await waitFor(async () => (await value('window.inner_size')).width === inner.width, { what: 'the old size' });
  } finally {
    wm.kill();
    await managed.close();
  }
});
