// The desktop shell on the real program: window, page files, bridge,
// capability, scope, dialogs, native drops, origins and the exit code.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile, symlink, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';

import { programPath, startSession, sleep, waitFor, webProcessesOf } from './harness/index.mjs';

const run = promisify(execFile);

let session;
let app;
let outside; // a folder outside the program's home

before(async () => {
  session = await startSession();
  app = await session.launch();
  outside = path.join(app.folders.root, 'outside');
  await mkdir(outside, { recursive: true });
});

after(async () => {
  await session?.close();
});

test('the window "main" is 1200 x 800 and titled Kelvadra', async (t) => {
  const [id] = await session.windowsTitled('Kelvadra');
  assert.ok(id, 'a window titled Kelvadra');
  const geometry = await session.xdotool('getwindowgeometry', id);
  assert.match(geometry, /Geometry: 1200x800/);
  const inner = await app.runInPage(() => [window.innerWidth, window.innerHeight]);
  assert.deepEqual(inner, [1200, 800]);
  const xprop = await run('xprop', ['-display', session.display, '-id', id, '_NET_WM_ICON']).catch((e) => e);
  if (xprop.code === 'ENOENT') {
    t.diagnostic('xprop (x11-utils) is missing: the window icon is not checked');
    return;
  }
  assert.match(xprop.stdout, /Icon \(16 x 16\)/, 'the 16 x 16 default window icon');
});

test('keyboard and Ctrl+wheel zoom do nothing', async () => {
  const [id] = await session.windowsTitled('Kelvadra');
  await session.xdotool('windowfocus', '--sync', id);
  await session.xdotool('mousemove', '600', '400');
  for (const key of ['ctrl+plus', 'ctrl+equal', 'ctrl+minus', 'ctrl+KP_Add']) await session.xdotool('key', key);
  await session.xdotool('keydown', 'ctrl');
  await session.xdotool('click', '--repeat', '3', '4');
  await session.xdotool('keyup', 'ctrl');
  await sleep(300);
  assert.deepEqual(await app.runInPage(() => [window.innerWidth, window.devicePixelRatio]), [1200, 1]);
});

test('the page comes from the embedded files on our own scheme', async () => {
  const facts = await app.runInPage(async () => {
    const missing = await fetch('/assets/not-there-123.js');
    const root = await fetch('/');
    return {
      href: location.href,
      desktop: window.__KELVADRA_DESKTOP__ === true,
      rendered: document.getElementById('root').childElementCount > 0,
      missingType: missing.headers.get('content-type'),
      missingIsIndex: (await missing.text()).includes('<div id="root">'),
      rootIsIndex: (await root.text()).includes('<div id="root">'),
      scripts: [...document.scripts].map((s) => s.type),
      // The page shows its images through object URLs.
      blobImage: await (async () => {
        const canvas = document.createElement('canvas');
        canvas.width = 4;
        canvas.height = 3;
        const url = URL.createObjectURL(await new Promise((r) => canvas.toBlob(r, 'image/png')));
        const img = new Image();
        return new Promise((r) => { img.onload = () => r(img.naturalWidth); img.onerror = () => r('failed'); img.src = url; });
      })(),
    };
  });
  assert.equal(facts.href, 'kelvadra://localhost/index.html');
  assert.equal(facts.desktop, true);
  assert.equal(facts.rendered, true);
  assert.equal(facts.missingType, 'text/html');
  assert.equal(facts.missingIsIndex, true);
  assert.equal(facts.rootIsIndex, true);
  assert.ok(facts.scripts.includes('module'));
  assert.equal(facts.blobImage, 4);
});

test('bridge answers: unknown names, refused and granted commands', async () => {
  const cases = [
    ['no_such_command', {}, { ok: false, error: 'Command no_such_command not found' }],
    ['Compress_images', {}, { ok: false, error: 'Command Compress_images not found' }],
    [' compress_images', {}, { ok: false, error: 'Command  compress_images not found' }],
    ['dialog.confirm', { message: 'x' }, { ok: false, error: 'Command dialog.confirm is not allowed for window main' }],
    ['fs.remove', { path: '/tmp' }, { ok: false, error: 'Command fs.remove is not allowed for window main' }],
    ['fs.open', { path: '/tmp' }, { ok: false, error: 'forbidden path: /tmp' }],
    ['path.join', { paths: ['/a', 'b', 'c.png'] }, { ok: true, value: '/a/b/c.png' }],
    ['path.basename', { path: '/a/b/c.png' }, { ok: true, value: 'c.png' }],
    ['path.known_folder', { folder: 'home' }, { ok: true, value: app.home }],
    ['path.basename', { path: 5 }, { ok: false, error: 'invalid args `path` for command `path.basename`: invalid type: integer `5`, expected a string' }],
  ];
  for (const [cmd, args, expected] of cases) {
    assert.deepEqual(await app.invoke(cmd, args), expected, cmd);
  }
});

test('application commands reach the command table', async () => {
  const answer = await app.invoke('fetch_user_info', { uid: 5, token: 't' });
  assert.equal(answer.ok, false);
  assert.match(answer.error, /^invalid args `uid` for command `fetch_user_info`: /);
});

test('window.confirm is refused and window.alert shows a box titled Kelvadra without waiting', async () => {
  const refused = await app.runInPage(() => window.confirm('sure?').then(() => 'answered', (e) => e));
  assert.match(refused, /dialog\.confirm/);
  assert.match(refused, /not allowed/);

  assert.equal((await session.windowsTitled('Kelvadra')).length, 1);
  const after = await app.runInPage(() => {
    window.alert('你好，Kelvadra');
    return 'went on';
  });
  assert.equal(after, 'went on');
  const boxes = await waitFor(async () => {
    const ids = await session.windowsTitled('Kelvadra');
    return ids.length === 2 && ids;
  }, { what: 'the message box' });
  // The page still runs while the box is open.
  assert.equal(await app.runInPage(() => 1 + 1), 2);
  const box = boxes[boxes.length - 1];
  await session.xdotool('windowfocus', '--sync', box);
  await session.xdotool('key', 'Return');
  await waitFor(async () => (await session.windowsTitled('Kelvadra')).length === 1, { what: 'the box to close' });
});

const toBase64 = (bytes) => Buffer.from(bytes).toString('base64');

test('file commands inside the home folder', async () => {
  const folder = path.join(app.home, 'Kelvadra', 'deeper');
  const file = path.join(folder, 'all-bytes.bin');
  const bytes = Uint8Array.from({ length: 256 * 4 }, (_, i) => i % 256);
  assert.deepEqual(await app.invoke('fs.exists', { path: file }), { ok: true, value: false });
  assert.deepEqual(await app.invoke('fs.mkdir', { path: folder, recursive: true }), { ok: true, value: null });
  assert.deepEqual(await app.invoke('fs.write_file', { path: file, data: toBase64(bytes) }), { ok: true, value: null });
  assert.deepEqual(await app.invoke('fs.exists', { path: file }), { ok: true, value: true });
  assert.deepEqual(new Uint8Array(await readFile(file)), bytes);
  const read = await app.invoke('fs.read_file', { path: file });
  assert.equal(read.ok, true);
  assert.deepEqual(new Uint8Array(Buffer.from(read.value, 'base64')), bytes);
});

test('file commands outside the scope are refused, escapes included', async () => {
  const secret = path.join(outside, 'secret.txt');
  await writeFile(secret, 'secret');
  await symlink(outside, path.join(app.home, 'way-out'));
  const attempts = [
    secret,
    path.join(app.home, '..', 'outside', 'secret.txt'),
    path.join(app.home, 'way-out', 'secret.txt'),
    '/etc/passwd',
  ];
  for (const attempt of attempts) {
    for (const [cmd, args] of [['fs.exists', {}], ['fs.read_file', {}], ['fs.write_file', { data: '' }]]) {
      assert.deepEqual(await app.invoke(cmd, { path: attempt, ...args }),
        { ok: false, error: `forbidden path: ${attempt}` }, `${cmd} ${attempt}`);
    }
  }
  assert.equal(await readFile(secret, 'utf8'), 'secret');
});

test('multi-megabyte files cross the bridge as base64 text', async () => {
  const file = path.join(app.home, 'big.bin');
  const size = 6 * 1024 * 1024 + 3;
  const encodedLength = await app.runInPage(async (target, length) => {
    const bytes = new Uint8Array(length);
    for (let i = 0; i < length; i += 1) bytes[i] = (i * 7) % 251;
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    await window.__kelvadraIpc.invoke('fs.write_file', { path: target, data: btoa(text) });
    const back = await window.__kelvadraIpc.invoke('fs.read_file', { path: target });
    return back.length;
  }, file, size);
  assert.equal(encodedLength, Math.ceil(size / 3) * 4);
  const written = await readFile(file);
  assert.equal(written.length, size);
  for (const i of [0, 1, 250, 251, size - 1]) assert.equal(written[i], (i * 7) % 251);
});

test('a folder picked outside home becomes writable, its sub-folders do not', async () => {
  const picked = path.join(outside, 'picked');
  await mkdir(picked, { recursive: true });
  const target = path.join(picked, 'x.png');
  assert.deepEqual(await app.invoke('fs.write_file', { path: target, data: toBase64([1]) }),
    { ok: false, error: `forbidden path: ${target}` });
  await app.runInPage(() => {
    window.__picked = window.__kelvadraIpc.invoke('dialog.open', { directory: true, multiple: false });
  });
  await session.answerFolderPicker(app, picked);
  const answer = await app.runInPage(() => window.__picked);
  assert.equal(answer, picked);
  assert.deepEqual(await app.invoke('fs.write_file', { path: target, data: toBase64([1, 2, 3]) }), { ok: true, value: null });
  assert.deepEqual([...(await readFile(target))], [1, 2, 3]);
  // Made after the pick: the picker's location field would complete into it.
  await mkdir(path.join(picked, 'sub'));
  const deeper = path.join(picked, 'sub', 'y.png');
  assert.deepEqual(await app.invoke('fs.write_file', { path: deeper, data: toBase64([1]) }),
    { ok: false, error: `forbidden path: ${deeper}` });
});

test('a native drop delivers absolute paths and opens the dropped file only', async () => {
  const dropFolder = path.join(outside, 'drop');
  await mkdir(dropFolder, { recursive: true });
  const dropped = path.join(dropFolder, 'photo.png');
  const beside = path.join(dropFolder, 'beside.png');
  await writeFile(dropped, 'dropped bytes');
  await writeFile(beside, 'beside');
  await app.runInPage(async () => {
    window.__drops = [];
    await window.__kelvadraIpc.invoke('event.listen', { event: 'drag-drop' }).then((id) => {
      window.addEventListener('kelvadra-ipc-event', (e) => {
        const message = JSON.parse(e.detail);
        if (message.ids.includes(id)) window.__drops.push(message.payload);
      });
    });
  });
  assert.equal(await session.dropFiles([dropped]), true);
  const events = await waitFor(async () => {
    const list = await app.runInPage(() => window.__drops);
    return list.some((e) => e.type === 'drop') && list;
  }, { what: 'the drop event' });
  const enter = events.find((e) => e.type === 'enter');
  const drop = events.find((e) => e.type === 'drop');
  assert.deepEqual(enter.paths, [dropped]);
  assert.deepEqual(drop.paths, [dropped]);
  assert.equal(typeof drop.position.x, 'number');
  assert.ok(events.some((e) => e.type === 'over'));
  const read = await app.invoke('fs.read_file', { path: dropped });
  assert.equal(Buffer.from(read.value, 'base64').toString(), 'dropped bytes');
  assert.deepEqual(await app.invoke('fs.read_file', { path: beside }), { ok: false, error: `forbidden path: ${beside}` });
});

test('pages of other origins get nothing: the main window stays on our pages', async () => {
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    res.setHeader('content-type', 'text/html');
    res.end('<!doctype html><p>foreign</p>');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  try {
    await app.runInPage((url) => {
      const frame = document.createElement('iframe');
      frame.src = `${url}/frame`;
      document.body.appendChild(frame);
    }, base);
    await app.runInPage((url) => { window.location.href = `${url}/top`; }, base);
    await sleep(1500);
    assert.equal(await app.runInPage(() => location.href), 'kelvadra://localhost/index.html');
    assert.deepEqual(requests, []);
  } finally {
    server.close();
  }
});

// Else each thread of the page's process keeps the pixel buffers it freed in an arena
// of its own: some 250 MiB more at the peak of a run of large photos.
test("the page's web process shares one malloc arena among its threads", async () => {
  const [web] = await webProcessesOf(await app.pid());
  const environ = (await readFile(`/proc/${web}/environ`, 'utf8')).split('\0');
  assert.ok(environ.includes('MALLOC_ARENA_MAX=1'), environ.filter((entry) => entry.startsWith('MALLOC')).join() || 'no MALLOC_ variable');
});

test('closing the last window ends the program with exit code 0', async () => {
  assert.ok(await app.pid());
  await app.runInPage(() => { setTimeout(() => window.close(), 10); });
  assert.equal(await app.exitCode(), 0);
});

test('a second start opens a second, independent window', async () => {
  const folders = await session.userFolders();
  const second = spawn(programPath(), ['--ignored', 'arguments'], { env: session.env(folders), stdio: 'ignore' });
  try {
    await waitFor(async () => (await session.windowsOf(second.pid)).some((w) => w.title === 'Kelvadra'), {
      what: 'the second window',
    });
    assert.equal(second.exitCode, null);
  } finally {
    second.kill('SIGTERM');
  }
});

test('local storage is kept between runs', async () => {
  const folders = await session.userFolders();
  const first = await session.launch({ folders });
  await first.runInPage(() => localStorage.setItem('kelvadra_probe', 'kept'));
  await first.runInPage(() => { setTimeout(() => window.close(), 10); });
  assert.equal(await first.exitCode(), 0);
  await first.quit();
  const again = await session.launch({ folders });
  assert.equal(await again.runInPage(() => localStorage.getItem('kelvadra_probe')), 'kept');
  await again.quit();
  assert.ok(existsSync(path.join(folders.dataHome, 'com.orvane.kelvadradesk')), 'a data folder of our own');
});

// The login window shows a foreign page: it must find no bridge and no page
// files, and while it is open the program keeps running.
test('the login window reaches nothing and counts as an open window', async () => {
  let report = null;
  let closeLogin = false;
  const server = http.createServer((req, res) => {
    if (req.url === '/report') {
      let body = '';
      req.on('data', (chunk) => { body += chunk; });
      req.on('end', () => { report = JSON.parse(body); res.end('ok'); });
      return;
    }
    if (req.url === '/should-close') {
      res.end(closeLogin ? 'yes' : 'no');
      return;
    }
    res.setHeader('content-type', 'text/html');
    res.end(`<!doctype html><title>login</title><script>
      (async () => {
        const facts = {
          handler: typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kelvadra),
          ipc: typeof window.__kelvadraIpc,
          desktop: window.__KELVADRA_DESKTOP__ === true,
        };
        try { await fetch('kelvadra://localhost/index.html'); facts.pageFiles = 'served'; }
        catch (e) { facts.pageFiles = 'refused'; }
        let answered = false;
        window.addEventListener('kelvadra-ipc-reply', () => { answered = true; });
        window.dispatchEvent(new CustomEvent('kelvadra-ipc-request', { detail: '1\\n{"cmd":"fs.exists","args":{"path":"/"}}' }));
        await new Promise((r) => setTimeout(r, 500));
        facts.answered = answered;
        await fetch('/report', { method: 'POST', body: JSON.stringify(facts) });
        for (;;) {
          if ((await (await fetch('/should-close')).text()) === 'yes') { window.close(); return; }
          await new Promise((r) => setTimeout(r, 100));
        }
      })();
    </script>`);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  const withLogin = await session.launch({ env: { KELVADRA_WECHAT_CONNECT_BASE: base } });
  try {
    await withLogin.runInPage(() => { window.__login = window.__kelvadraIpc.invoke('start_wechat_login').catch((e) => e); });
    await waitFor(() => report, { what: "the login page's report" });
    assert.deepEqual(report, { handler: 'undefined', ipc: 'undefined', desktop: false, pageFiles: 'refused', answered: false });

    await withLogin.runInPage(() => { setTimeout(() => window.close(), 10); });
    await waitFor(async () => (await session.windowsOf(await withLogin.pid())).every((w) => w.title !== 'Kelvadra'), {
      what: 'the main window to close',
    });
    await sleep(500);
    assert.ok(await withLogin.pid(), 'still running while the login window is open');
    closeLogin = true;
    assert.equal(await withLogin.exitCode(), 0);
  } finally {
    server.close();
    await withLogin.quit();
  }
});
