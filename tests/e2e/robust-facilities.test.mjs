// The framework's facilities under a hostile or faulty page, in the real
// program: menus nested or shared without bound, file handles never closed,
// images that declare or hold more pixels than the program can afford, and a
// page whose web process ends at every load. Each is refused or stopped with
// a clear error and the program lives on.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFile } from 'node:child_process';
import { copyFile, readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import zlib from 'node:zlib';

import { startSession, sleep, waitFor, webProcessesOf } from './harness/index.mjs';

const fixtures = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'compress', 'fixtures');

let session;
let app;

before(async () => {
  session = await startSession();
  app = await session.launch();
});

after(async () => {
  await session?.close();
});

async function alive() {
  assert.deepEqual(await app.invoke('path.basename', { path: '/a/b.png' }), { ok: true, value: 'b.png' });
}

test('menus nest at most 64 levels; the deepest chain is shown, searched and released', async (t) => {
  const started = Date.now();
  const answers = await app.runInPage(async () => {
    const ipc = window.__kelvadraIpc;
    const node = async (args) => (await ipc.invoke('menu.new', args)).rid;
    const refusal = (promise) => promise.then(() => 'accepted', String);
    const top = await node({ kind: 'menu' });
    let deepest = top;
    for (let level = 2; level <= 64; level += 1) {
      const next = await node({ kind: 'submenu', text: `level ${level}` });
      await ipc.invoke('menu.append', { rid: deepest, items: [next] });
      deepest = next;
    }
    const item = await node({ kind: 'item', text: 'one more' });
    const appended = await refusal(ipc.invoke('menu.append', { rid: deepest, items: [item] }));
    let chain = await node({ kind: 'submenu', text: 'bottom' });
    for (let level = 2; level <= 64; level += 1) chain = await node({ kind: 'submenu', text: 's', items: [chain] });
    const made = await refusal(ipc.invoke('menu.new', { kind: 'submenu', text: 's', items: [chain] }));
    await ipc.invoke('menu.set_as_window_menu', { rid: top });
    const found = await ipc.invoke('menu.get', { rid: top, id: 'absent' });
    await new Promise((resolve) => setTimeout(resolve, 300)); // the menu bar is built
    await ipc.invoke('menu.set_as_window_menu', { rid: await node({ kind: 'menu' }) });
    const closed = [await ipc.invoke('resources.close', { rid: top }), await ipc.invoke('resources.close', { rid: chain })];
    return { appended, made, found, closed };
  });
  const levels = 'invalid args `items` for command `menu.append`: menus nest at most 64 levels deep; these items would make 65';
  assert.deepEqual(answers, {
    appended: levels,
    made: levels.replace('menu.append', 'menu.new'),
    found: null,
    closed: [null, null],
  });
  t.diagnostic(`two chains of 64 levels built, shown, searched and released in ${Date.now() - started} ms`);
  await alive();
});

test('a submenu shared without bound is refused once it would show more than 10,000 items', async (t) => {
  const started = Date.now();
  const answer = await app.runInPage(async () => {
    const ipc = window.__kelvadraIpc;
    let shared = (await ipc.invoke('menu.new', { kind: 'item', text: 'x' })).rid;
    for (let level = 1; level <= 42; level += 1) {
      const above = await ipc.invoke('menu.new', { kind: 'submenu', text: `${level}`, items: [shared, shared] })
        .then((made) => made.rid, (error) => ({ level, error }));
      if (above.error) return above;
      shared = above;
    }
    return 'all 42 levels made';
  });
  assert.deepEqual(answer, {
    level: 13,
    error: 'invalid args `items` for command `menu.new`: a menu shows at most 10000 items, submenus and separators; '
      + 'these items would make it show more',
  });
  t.diagnostic(`refused at level 13 after ${Date.now() - started} ms`);
  await alive();
});

test('a page holds at most 256 files open; the other file commands and compression go on', async () => {
  const file = path.join(app.home, 'held.png');
  await copyFile(path.join(fixtures, 'quadrants.png'), file);
  const out = path.join(app.home, 'held-out');
  const opened = await app.runInPage(async (name) => {
    const ipc = window.__kelvadraIpc;
    window.__held = [];
    for (let i = 0; i < 256; i += 1) window.__held.push(await ipc.invoke('fs.open', { path: name }));
    return ipc.invoke('fs.open', { path: name }).then(() => 'opened', String);
  }, file);
  assert.equal(opened,
    `failed to open ${file}: a page holds at most 256 files open at once; close one with resources.close first`);
  assert.deepEqual(await app.invoke('fs.exists', { path: file }), { ok: true, value: true });
  const read = await app.invoke('fs.read_file', { path: file });
  assert.deepEqual(Buffer.from(read.value, 'base64'), await readFile(path.join(fixtures, 'quadrants.png')));
  const compressed = await app.invoke('compress_images', {
    items: [{ input: file, format: 'png', quality: 80, keep_aspect: false }], outputDir: out,
  });
  assert.equal(compressed.value?.[0]?.ok, true, JSON.stringify(compressed));
  assert.deepEqual(await readdir(out), ['held.png']);
  const reopened = await app.runInPage(async (name) => {
    const ipc = window.__kelvadraIpc;
    await ipc.invoke('resources.close', { rid: window.__held.shift() });
    window.__held.push(await ipc.invoke('fs.open', { path: name }));
    for (const rid of window.__held) await ipc.invoke('resources.close', { rid });
    return window.__held.length;
  }, file);
  assert.equal(reopened, 256);
});

// A grey PNG of black pixels that costs little however many it declares:
// one deflate block of zero rows, repeated. The height is a multiple of 16.
function blackPng(width, height) {
  const rowsPerBlock = 16;
  const block = zlib.deflateRawSync(Buffer.alloc((width + 1) * rowsPerBlock), {
    level: 1, finishFlush: zlib.constants.Z_FULL_FLUSH,
  });
  const total = (width + 1) * height;
  const adler = Buffer.alloc(4);
  adler.writeUInt32BE((((total % 65521) << 16) | 1) >>> 0);
  const data = Buffer.concat([Buffer.from([0x78, 0x01]), ...Array(height / rowsPerBlock).fill(block),
    Buffer.from([0x03, 0x00]), adler]);
  const chunk = (type, body) => {
    const head = Buffer.alloc(4);
    head.writeUInt32BE(body.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(zlib.crc32(Buffer.concat([Buffer.from(type), body])));
    return Buffer.concat([head, Buffer.from(type), body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bits, grey
  return Buffer.concat([Buffer.from('89504e470d0a1a0a', 'hex'), chunk('IHDR', header), chunk('IDAT', data),
    chunk('IEND', Buffer.alloc(0))]);
}

// The most memory the program has held so far, in MiB.
async function peakMemoryOf(pid) {
  const status = await readFile(`/proc/${pid}/status`, 'utf8');
  return Number(/VmHWM:\s+(\d+)/.exec(status)[1]) / 1024;
}

test('an image declaring 30000 x 30000 pixels is refused from its header', async (t) => {
  const png = blackPng(30000, 30000).toString('base64');
  const pid = await app.pid();
  const before = await peakMemoryOf(pid);
  const { answer, took } = await app.runInPage(async (bytes) => {
    const started = performance.now();
    const answer = await window.__kelvadraIpc.invoke('image.from_bytes', { bytes }).then((rid) => ({ rid }), String);
    return { answer, took: Math.round(performance.now() - started) };
  }, png);
  assert.equal(answer, 'cannot decode the image: the image of 30000 x 30000 pixels is too large');
  const rise = Math.round((await peakMemoryOf(pid)) - before);
  t.diagnostic(`${Math.round(png.length * 3 / 4 / 1024)} KB PNG refused in ${took} ms; peak memory rose by ${rise} MiB`);
  // Before, the pixels were taken and decoded first: 2.6 GB over 25 s.
  assert.ok(rise < 512, `the peak memory rose by ${rise} MiB`);
  await alive();
});

test('the images a page holds share 1 GiB of pixels; closing one makes room', async (t) => {
  const large = blackPng(8192, 8192).toString('base64');
  const small = blackPng(16, 16).toString('base64');
  const started = Date.now();
  const answers = await app.runInPage(async (big, little) => {
    const ipc = window.__kelvadraIpc;
    const make = (bytes) => ipc.invoke('image.from_bytes', { bytes }).then((rid) => ({ rid }), (error) => ({ error }));
    const held = await Promise.all([make(big), make(big), make(big), make(big)]);
    const fifth = await make(little);
    await ipc.invoke('resources.close', { rid: held[0].rid });
    const again = await make(little);
    for (const { rid } of [...held.slice(1), again]) if (rid) await ipc.invoke('resources.close', { rid });
    return { held: held.map((h) => Object.keys(h)[0]), fifth: fifth.error, again: Object.keys(again)[0] };
  }, large, small);
  assert.deepEqual(answers, {
    held: ['rid', 'rid', 'rid', 'rid'],
    fifth: 'images may hold at most 1024 MiB of pixels together; no room is left for one of 16 x 16 pixels: '
      + 'close some with resources.close first',
    again: 'rid',
  });
  t.diagnostic(`four 64-megapixel images decoded and held in ${Date.now() - started} ms`);
  await alive();
});

test('a page whose web process keeps ending is reloaded twice, then left, and the window still closes', async () => {
  const managed = await startSession();
  const folders = await managed.userFolders();
  const wm = spawn('jwm', [], { env: managed.env(folders), stdio: 'ignore' });
  try {
    await waitFor(async () => {
      const root = await promisify(execFile)('xprop', ['-display', managed.display, '-root', '_NET_SUPPORTING_WM_CHECK'])
        .catch(() => null);
      return root && /window id/.test(root.stdout);
    }, { what: 'the window manager' });
    const crashing = await managed.launch({ folders });
    const pid = await crashing.pid();
    const titled = async () => (await managed.windowsOf(pid)).filter((w) => w.title === 'Kelvadra').map((w) => w.id);
    const [main] = await waitFor(async () => {
      const ids = await titled();
      return ids.length === 1 && ids;
    }, { what: 'the main window' });
    for (let end = 1; end <= 3; end += 1) {
      const processes = await waitFor(async () => {
        const found = await webProcessesOf(pid);
        return found.length > 0 && found;
      }, { what: `a web process before end ${end}` });
      await sleep(1500); // the page has loaded in it
      for (const child of await webProcessesOf(pid)) process.kill(child, 'SIGKILL');
      await waitFor(async () => (await webProcessesOf(pid)).every((p) => !processes.includes(p)), { what: 'the end' });
    }
    // One box from the first end, one that says the page stays ended.
    await waitFor(async () => (await titled()).length === 3, { what: 'two message boxes' });
    await sleep(1500);
    assert.deepEqual(await webProcessesOf(pid), [], 'no page loaded again');
    assert.equal((await titled()).length, 3, 'no further box');

    // Each box is confirmed; then the window closes as its frame's button would.
    for (const box of (await titled()).filter((id) => id !== main).reverse()) {
      await managed.xdotool('windowactivate', '--sync', box);
      await managed.xdotool('key', 'Return');
    }
    await waitFor(async () => (await titled()).length === 1, { what: 'the boxes to close' });
    await managed.xdotool('windowactivate', '--sync', main);
    await managed.xdotool('key', 'alt+F4');
    assert.equal(await crashing.exitCode(), 0);
  } finally {
    wm.kill();
    await managed.close();
  }
});
