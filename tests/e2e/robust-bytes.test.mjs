// The byte path of the bridge (file contents and pixels in the body of a
// request of our scheme and in its answer's stream) against what a hostile
// or unlucky page meets: paths outside the scope, folders, pipes, files
// too large or swapped for a link while read, folders that vanish, and
// requests from the login window, from a frame and with a forged page
// token. Each gets a clear answer, the program lives on and no file is lost.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, open, readFile, readdir, rm, symlink, rename, writeFile } from 'node:fs/promises';
import { execFile } from 'node:child_process';
import path from 'node:path';
import { promisify } from 'node:util';

import { startSession, waitFor } from './harness/index.mjs';
import { startLoginPage } from '../fakes/login-page.mjs';

const run = promisify(execFile);

let session;
let app;
let home;
let outside;

before(async () => {
  session = await startSession();
  app = await session.launch();
  home = app.home;
  outside = path.join(app.folders.root, 'outside');
  await mkdir(outside, { recursive: true });
});

after(async () => {
  await session?.close();
});

// What the page's readFile and writeFile send: { ok, bytes } or { ok: false, error }.
const viaPage = (cmd, args, body) =>
  app.runInPage(async (c, a, b) => {
    try {
      const value = await window.__kelvadraIpc.invokeBytes(c, a, b && new Uint8Array(b));
      return { ok: true, value: value instanceof ArrayBuffer ? [...new Uint8Array(value)] : value };
    } catch (error) {
      return { ok: false, error: String(error) };
    }
  }, cmd, args, body);

// A request of the byte path made by hand, with the page token given.
const forged = (token) =>
  app.runInPage(async (t, target) => {
    const response = await fetch('kelvadra://localhost/__bridge/bytes', {
      method: 'POST',
      headers: { 'X-Kelvadra-Page': t, 'X-Kelvadra-Command': 'fs.read_file',
        'X-Kelvadra-Args': encodeURIComponent(JSON.stringify({ path: target })) },
    });
    return `${response.status} ${await response.text()}`;
  }, token, path.join(home, 'kept.bin'));

test('bytes cross both ways whole, every byte value and none at all', async () => {
  const every = [...Array(256).keys()];
  const at = (name) => path.join(home, name);
  assert.deepEqual(await viaPage('fs.write_file', { path: at('every.bin') }, every), { ok: true, value: null });
  assert.deepEqual([...(await readFile(at('every.bin')))], every);
  assert.deepEqual(await viaPage('fs.read_file', { path: at('every.bin') }), { ok: true, value: every });
  assert.deepEqual(await viaPage('fs.write_file', { path: at('empty.bin') }, []), { ok: true, value: null });
  assert.equal((await readFile(at('empty.bin'))).length, 0);
  assert.deepEqual(await viaPage('fs.read_file', { path: at('empty.bin') }), { ok: true, value: [] });
  // A name in Chinese travels percent-encoded in the request's header.
  assert.deepEqual(await viaPage('fs.write_file', { path: at('照片.jpg') }, [1, 2]), { ok: true, value: null });
  assert.deepEqual(await viaPage('fs.read_file', { path: at('照片.jpg') }), { ok: true, value: [1, 2] });
});

test('hostile paths on the byte path get the same clear answers as on the other', async () => {
  const at = (name) => path.join(home, name);
  await mkdir(at('photos'), { recursive: true });
  await writeFile(at('kept.bin'), 'kept');
  await writeFile(path.join(outside, 'secret.png'), 'SECRET');
  await run('mkfifo', [at('pipe.png')]);
  const huge = await open(at('huge.bmp'), 'w'); // sparse: 300 MiB that cost no disk
  await huge.truncate(300 * 1024 * 1024);
  await huge.close();
  await mkdir(at('gone'));
  await rm(at('gone'), { recursive: true });
  const secret = path.join(outside, 'secret.png');
  const deep = home + '/a'.repeat(100000);
  const cases = [
    ['fs.read_file', { path: secret }, null, { ok: false, error: `forbidden path: ${secret}` }],
    ['fs.write_file', { path: path.join(outside, 'new.png') }, [1], { ok: false, error: `forbidden path: ${path.join(outside, 'new.png')}` }],
    ['fs.read_file', { path: at('photos') }, null, { ok: false, error: `failed to read ${at('photos')}: Is a directory` }],
    ['fs.read_file', { path: at('pipe.png') }, null, { ok: false, error: `failed to read ${at('pipe.png')}: not a regular file` }],
    ['fs.read_file', { path: at('huge.bmp') }, null,
      { ok: false, error: `failed to read ${at('huge.bmp')}: the file is larger than 256 MiB, too large for an image here` }],
    ['fs.write_file', { path: at('gone/out.jpg') }, [1], { ok: false, error: `failed to write ${at('gone/out.jpg')}: No such file or directory` }],
    ['fs.write_file', { path: at('photos') }, [1], { ok: false, error: `failed to write ${at('photos')}: Is a directory` }],
    ['fs.read_file', { path: at('kept\u0000.bin') }, null, { ok: false, error: `forbidden path: ${at('kept\ufffd.bin')}` }],
    ['fs.read_file', { path: deep }, null, { ok: false, error: `forbidden path: ${deep}` }],
    ['fs.write_file', { path: at('x.bin') }, null, { ok: false, error: 'invalid args `data` for command `fs.write_file`: command fs.write_file missing required key data' }],
    ['fs.remove', { path: at('kept.bin') }, null, { ok: false, error: 'Command fs.remove is not allowed for window main' }],
    ['compress_images', {}, [1], { ok: false, error: 'Command compress_images not found' }],
  ];
  for (const [cmd, args, body, expected] of cases) {
    assert.deepEqual(await viaPage(cmd, args, body), expected, `${cmd} ${args.path?.slice(0, 100)}`);
  }
  assert.equal(await readFile(at('kept.bin'), 'utf8'), 'kept');
  assert.deepEqual(await readdir(outside), ['secret.png'], 'nothing written outside');
  assert.equal((await readdir(home)).includes('gone'), false, 'the vanished folder is not made again');
});

test('a file swapped for a link while it is read never gives what the link leads to', async () => {
  const folder = path.join(home, 'swap');
  await mkdir(folder, { recursive: true });
  const target = path.join(folder, 'photo.png');
  await writeFile(target, 'inside');
  const saved = `${target}.saved`;
  const link = `${target}.link`;
  await symlink(path.join(outside, 'secret.png'), link);
  let stop = false;
  const swapping = (async () => {
    while (!stop) {
      await rename(target, saved).catch(() => {});
      await rename(link, target).catch(() => {});
      await rename(target, link).catch(() => {});
      await rename(saved, target).catch(() => {});
    }
  })();
  let seen;
  try {
    seen = await app.runInPage(async (file) => {
      const found = new Set();
      const text = (buffer) => new TextDecoder().decode(buffer);
      const until = Date.now() + 3000;
      while (Date.now() < until) {
        found.add(await window.__kelvadraIpc.invokeBytes('fs.read_file', { path: file }).then(text, (e) => String(e).replace(/:.*$/, ':')));
      }
      return [...found].sort();
    }, target);
  } finally {
    stop = true;
    await swapping;
  }
  assert.ok(seen.includes('inside'), seen.join(' | '));
  assert.ok(!seen.includes('SECRET'), seen.join(' | '));
  for (const answer of seen) assert.match(answer, /^(inside|failed to read .*:|forbidden path:)$/);
});

test('a forged page token and a frame of our own get nothing', async () => {
  await writeFile(path.join(home, 'kept.bin'), 'kept');
  const refused = '400 command requests are not accepted from this page';
  for (const token of ['', '0'.repeat(32), 'not a token']) assert.equal(await forged(token), refused, `token "${token}"`);
  const frame = await app.runInPage(async (target) => {
    const frame = document.createElement('iframe');
    frame.src = 'kelvadra://localhost/index.html';
    await new Promise((resolve) => { frame.onload = resolve; document.body.appendChild(frame); });
    const inner = frame.contentWindow;
    const response = await inner.fetch('kelvadra://localhost/__bridge/bytes', {
      method: 'POST',
      headers: { 'X-Kelvadra-Page': 'f'.repeat(32), 'X-Kelvadra-Command': 'fs.read_file',
        'X-Kelvadra-Args': encodeURIComponent(JSON.stringify({ path: target })) },
    });
    const answer = {
      fetched: `${response.status} ${await response.text()}`,
      // Neither the bridge nor its handler reaches a frame.
      bridge: typeof inner.__kelvadraIpc,
      handler: typeof inner.webkit?.messageHandlers?.kelvadra,
    };
    frame.remove();
    return answer;
  }, path.join(home, 'kept.bin'));
  assert.deepEqual(frame, { fetched: refused, bridge: 'undefined', handler: 'undefined' });
  assert.deepEqual(await viaPage('fs.read_file', { path: path.join(home, 'kept.bin') }), { ok: true, value: [...Buffer.from('kept')] });
});

test('the login window cannot use the byte path; the program lives on', async () => {
  const login = await startLoginPage(`
      fetch('kelvadra://localhost/__bridge/bytes', { method: 'POST', headers: { 'X-Kelvadra-Page': '${'a'.repeat(32)}',
        'X-Kelvadra-Command': 'fs.read_file', 'X-Kelvadra-Args': encodeURIComponent(JSON.stringify({ path: ${JSON.stringify(path.join(home, 'kept.bin'))} })) } })
        .then((r) => r.text().then((t) => r.status + ' ' + t), (e) => 'failed: ' + e)
        .then(report);`);
  const second = await session.launch({ env: { KELVADRA_WECHAT_CONNECT_BASE: login.url } });
  try {
    await writeFile(path.join(second.home, 'kept.bin'), 'kept');
    await second.runInPage(() => { window.__login = window.__kelvadraIpc.invoke('start_wechat_login').catch((e) => e); });
    await waitFor(() => login.reports.length === 1, { what: "the login page's outcome" });
    assert.doesNotMatch(login.reports[0], /kept/);
    assert.doesNotMatch(login.reports[0], /^200/);
    assert.deepEqual(await second.invoke('fs.exists', { path: path.join(second.home, 'kept.bin') }), { ok: true, value: true });
  } finally {
    await login.close();
    await second.quit();
  }
});
