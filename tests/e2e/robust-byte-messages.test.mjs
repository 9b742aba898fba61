// The byte path's user messages and the web process extension that sends them: its
// function is in no world a page, a frame or the login window can reach; its folder is
// private to the run and goes with it; a body over the limit is refused before it
// leaves the page; and without the extension the bytes still cross, by the scheme.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, readdir, stat, writeFile } from 'node:fs/promises';
import path from 'node:path';

import { startSession, waitFor } from './harness/index.mjs';
import { startLoginPage } from '../fakes/login-page.mjs';

let session;

before(async () => {
  session = await startSession();
});

after(async () => {
  await session?.close();
});

const readBack = (app, target) => app.runInPage(async (file) => {
  try {
    return { ok: true, value: [...new Uint8Array(await window.__kelvadraIpc.invokeBytes('fs.read_file', { path: file }))] };
  } catch (error) {
    return { ok: false, error: String(error) };
  }
}, target);

const extensionFolders = async (runtime) => (await readdir(runtime).catch(() => []))
  .filter((name) => name.startsWith('kelvadra-extension-'));

test('the extension lives in a folder of its own, readable by this user alone, removed as the program ends', async () => {
  const folders = await session.userFolders();
  const runtime = folders.runtimeDir;
  const app = await session.launch({ folders });
  try {
    const [folder] = await extensionFolders(runtime);
    assert.ok(folder, 'a folder for the extension');
    const info = await stat(path.join(runtime, folder));
    assert.equal(info.mode & 0o777, 0o700);
    const files = await readdir(path.join(runtime, folder));
    assert.deepEqual(files, ['kelvadra-bytes.so']);
    assert.equal((await stat(path.join(runtime, folder, files[0]))).mode & 0o777, 0o500);
    await writeFile(path.join(app.home, 'kept.bin'), 'kept');
    assert.deepEqual(await readBack(app, path.join(app.home, 'kept.bin')), { ok: true, value: [...Buffer.from('kept')] });
  } finally {
    await app.quit();
  }
  assert.deepEqual(await extensionFolders(runtime), [], 'nothing is left behind');
});

test("the extension's function reaches neither the page's own world nor a frame", async () => {
  const app = await session.launch();
  try {
    const seen = await app.runInPage(async () => {
      const frame = document.createElement('iframe');
      frame.src = 'kelvadra://localhost/index.html';
      await new Promise((resolve) => { frame.onload = resolve; document.body.appendChild(frame); });
      const answer = { page: typeof window.__kelvadraSendBytes, frame: typeof frame.contentWindow.__kelvadraSendBytes };
      frame.remove();
      return answer;
    });
    assert.deepEqual(seen, { page: 'undefined', frame: 'undefined' });
  } finally {
    await app.quit();
  }
});

test('a body over 256 MiB is refused with a clear error, nothing is written and the program lives on', async () => {
  const app = await session.launch();
  try {
    const target = path.join(app.home, 'huge.bin');
    const answer = await app.runInPage(async (file) => {
      try {
        await window.__kelvadraIpc.invokeBytes('fs.write_file', { path: file }, new Uint8Array(256 * 1024 * 1024 + 1));
        return 'written';
      } catch (error) {
        return String(error);
      }
    }, target);
    assert.equal(answer, 'the request carries more than 256 MiB of bytes');
    assert.equal((await readdir(app.home)).includes('huge.bin'), false);
    await writeFile(path.join(app.home, 'kept.bin'), 'kept');
    assert.deepEqual(await readBack(app, path.join(app.home, 'kept.bin')), { ok: true, value: [...Buffer.from('kept')] });
  } finally {
    await app.quit();
  }
});

test('the login window gets no function of the extension; the program lives on', async () => {
  const login = await startLoginPage("report(typeof window.__kelvadraSendBytes + ' ' + typeof window.__kelvadraIpc);");
  const app = await session.launch({ env: { KELVADRA_WECHAT_CONNECT_BASE: login.url } });
  try {
    await app.runInPage(() => { window.__login = window.__kelvadraIpc.invoke('start_wechat_login').catch((e) => e); });
    await waitFor(() => login.reports.length === 1, { what: "the login page's outcome" });
    assert.equal(login.reports[0], 'undefined undefined');
    await writeFile(path.join(app.home, 'kept.bin'), 'kept');
    assert.deepEqual(await readBack(app, path.join(app.home, 'kept.bin')), { ok: true, value: [...Buffer.from('kept')] });
  } finally {
    await login.close();
    await app.quit();
  }
});

test('without its extension the program still moves bytes both ways, by its scheme', async () => {
  // A runtime folder that cannot be made: the extension has nowhere to go.
  const app = await session.launch({ env: { XDG_RUNTIME_DIR: '/proc/kelvadra-no-such-folder' } });
  try {
    const every = [...Array(256).keys()];
    const target = path.join(app.home, 'every.bin');
    const written = await app.runInPage(async (file, bytes) => {
      try {
        return await window.__kelvadraIpc.invokeBytes('fs.write_file', { path: file }, new Uint8Array(bytes));
      } catch (error) {
        return String(error);
      }
    }, target, every);
    assert.equal(written, null);
    assert.deepEqual([...(await readFile(target))], every);
    assert.deepEqual(await readBack(app, target), { ok: true, value: every });
    assert.match(await readFile(app.stdoutFile, 'utf8').catch(() => '') + app.driverLog, /web process extension/);
  } finally {
    await app.quit();
  }
});

// A body that is a view of part of a larger buffer is written as exactly the view's
// bytes, whichever way they cross.
for (const [way, env] of [['the extension', {}], ['the scheme', { XDG_RUNTIME_DIR: '/proc/kelvadra-no-such-folder' }]]) {
  test(`a body that views part of a buffer is written as just its bytes, through ${way}`, async () => {
    const app = await session.launch({ env });
    try {
      const written = await app.runInPage(async (home) => {
        const whole = new Uint8Array(64).map((_, i) => i);
        const bodies = {
          whole,
          middle: whole.subarray(10, 20),
          end: whole.subarray(60),
          empty: whole.subarray(30, 30),
          dataView: new DataView(whole.buffer, 5, 3),
          buffer: whole.buffer.slice(40, 44),
        };
        const out = {};
        for (const [name, body] of Object.entries(bodies)) {
          try {
            out[name] = await window.__kelvadraIpc.invokeBytes('fs.write_file', { path: `${home}/${name}.bin` }, body);
          } catch (error) {
            out[name] = String(error);
          }
        }
        return out;
      }, app.home);
      const range = (from, to) => Array.from({ length: to - from }, (_, i) => from + i);
      const expected = {
        whole: range(0, 64), middle: range(10, 20), end: range(60, 64), empty: [], dataView: range(5, 8), buffer: range(40, 44),
      };
      for (const [name, bytes] of Object.entries(expected)) {
        assert.equal(written[name], null, `${name} is written`);
        assert.deepEqual([...(await readFile(path.join(app.home, `${name}.bin`)))], bytes, name);
      }
    } finally {
      await app.quit();
    }
  });
}
