// The file-system commands of the real program against what a careless user
// or a hostile page sends: folders and pipes where files belong, NUL in a
// path, absurd paths, planted and swapped links, a full disk. Each gets a
// clear answer; nothing outside home is read or written; the program lives
// on and still ends when its window closes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, open, readdir, readFile, symlink, writeFile } from 'node:fs/promises';
import { execFile } from 'node:child_process';
import path from 'node:path';
import { promisify } from 'node:util';
import { Worker } from 'node:worker_threads';

import { startSession, waitFor } from './harness/index.mjs';
import { PagePilot, closeNewMessageBox, windowsNamed } from './page-app.mjs';

const run = promisify(execFile);

let session;
let app;
let home;
let outside; // a folder outside the program's home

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

const base64 = (bytes) => Buffer.from(bytes).toString('base64');

test('hostile file requests get clear answers and touch nothing they must not', async () => {
  await mkdir(path.join(home, 'photos'), { recursive: true });
  await writeFile(path.join(home, '.bashrc'), 'rc');
  await run('mkfifo', [path.join(home, 'x.png')]);
  const huge = await open(path.join(home, 'huge.bmp'), 'w'); // sparse: costs no disk
  await huge.truncate(256 * 1024 * 1024 + 1);
  await huge.close();
  await mkdir(path.join(home, 'shared'));
  await symlink(path.join(home, '.bashrc'), path.join(home, 'shared', 'photo_Kelvadra.png'));
  const deep = home + '/a'.repeat(1000000);
  const at = (name) => path.join(home, name);
  const nulName = at('.bashrc\u0000.png');
  const cases = [
    ['fs.read_file', { path: at('photos') }, { ok: false, error: `failed to read ${at('photos')}: Is a directory` }],
    ['fs.read_file', { path: at('x.png') }, { ok: false, error: `failed to read ${at('x.png')}: not a regular file` }],
    ['fs.read_file', { path: at('huge.bmp') },
      { ok: false, error: `failed to read ${at('huge.bmp')}: the file is larger than 256 MiB, too large for an image here` }],
    ['fs.exists', { path: deep }, { ok: false, error: `forbidden path: ${deep}` }],
    // The error text shows the NUL as U+FFFD.
    ['fs.read_file', { path: nulName }, { ok: false, error: `forbidden path: ${at('.bashrc\ufffd.png')}` }],
    ['fs.exists', { path: at('\u0000x') }, { ok: false, error: `forbidden path: ${at('\ufffdx')}` }],
    ['fs.write_file', { path: nulName, data: base64([1]) }, { ok: false, error: `forbidden path: ${at('.bashrc\ufffd.png')}` }],
    ['fs.mkdir', { path: at('m\u0000x') }, { ok: false, error: `forbidden path: ${at('m\ufffdx')}` }],
    ['fs.open', { path: nulName }, { ok: false, error: `forbidden path: ${at('.bashrc\ufffd.png')}` }],
    ['fs.write_file', { path: at('shared/photo_Kelvadra.png'), data: base64([7, 8]) }, { ok: true, value: null }],
  ];
  for (const [cmd, args, expected] of cases) {
    assert.deepEqual(await app.invoke(cmd, args), expected, `${cmd} ${args.path.slice(0, 120)}`);
  }
  assert.equal(await readFile(at('.bashrc'), 'utf8'), 'rc', 'the planted link was replaced, not written through');
  assert.deepEqual([...(await readFile(at('shared/photo_Kelvadra.png')))], [7, 8]);
  assert.deepEqual((await readdir(home)).filter((n) => n.startsWith('m')), []);
});

test('a dropped folder is refused with the drop failure message; the program lives on', async () => {
  const folder = path.join(outside, 'album');
  await mkdir(folder, { recursive: true });
  await writeFile(path.join(folder, 'a.png'), 'not really');
  const page = new PagePilot(app);
  await page.recordAlerts();
  const boxes = await windowsNamed(session, 'Kelvadra');
  assert.equal(await session.dropFiles([folder]), true);
  const alert = await waitFor(async () => (await page.alerts())[0], { what: 'the drop failure message' });
  assert.equal(alert, `读取拖拽文件失败：failed to read ${folder}: Is a directory`);
  await closeNewMessageBox(session, boxes);
  assert.deepEqual(await app.invoke('fs.exists', { path: folder }), { ok: true, value: true });
});

test('commands that once held workers leave the other commands answered', async () => {
  const fifo = path.join(home, 'x.png');
  const deep = home + '/a'.repeat(1000000);
  // fetch_user_info reads its arguments on the workers of the network
  // commands: its answer shows they are free.
  const answers = await app.runInPage(async (pipe, long) => {
    const ipc = window.__kelvadraIpc;
    const reads = [];
    const checks = [];
    for (let i = 0; i < 8; i += 1) {
      reads.push(ipc.invoke('fs.read_file', { path: pipe }).catch(String));
      checks.push(ipc.invoke('fs.exists', { path: long }).catch((e) => String(e).slice(0, 16)));
    }
    const account = await ipc.invoke('fetch_user_info', {}).then(() => 'answered', () => 'answered');
    return { account, reads: [...new Set(await Promise.all(reads))], checks: [...new Set(await Promise.all(checks))] };
  }, fifo, deep);
  assert.deepEqual(answers, {
    account: 'answered',
    reads: [`failed to read ${fifo}: not a regular file`],
    checks: ['forbidden path: '],
  });
});

// A worker thread that keeps swapping `folder` between a real folder and a
// link to `target`.
function startSwapper(folder, target) {
  const code = `
    const { renameSync, symlinkSync } = require('node:fs');
    const { workerData: { folder, target }, parentPort } = require('node:worker_threads');
    const saved = folder + '.saved', link = folder + '.link';
    symlinkSync(target, link);
    let stop = false;
    parentPort.on('message', () => { stop = true; });
    const step = () => {
      for (let i = 0; i < 200; i += 1) {
        try { renameSync(folder, saved); renameSync(link, folder); renameSync(folder, link); renameSync(saved, folder); } catch {}
      }
      if (stop) parentPort.close(); else setImmediate(step);
    };
    step();`;
  return new Worker(code, { eval: true, workerData: { folder, target } });
}

test('a link swapped in after the check never leads outside home', async () => {
  const race = path.join(home, 'race');
  const folder = path.join(race, 'd');
  const away = path.join(outside, 'race-target');
  await mkdir(folder, { recursive: true });
  await mkdir(away, { recursive: true });
  await writeFile(path.join(away, 'secret.png'), 'SECRET');
  await writeFile(path.join(away, 'only-outside.png'), 'o');
  await writeFile(path.join(folder, 'secret.png'), 'inside');
  const swapper = startSwapper(folder, away);
  let escapes;
  try {
    escapes = await app.runInPage(async (dir) => {
      const ipc = window.__kelvadraIpc;
      const found = {};
      const note = (what) => { found[what] = (found[what] || 0) + 1; };
      const commands = {
        read_file: async () => {
          const value = await ipc.invoke('fs.read_file', { path: `${dir}/secret.png` }).catch(() => null);
          if (value === btoa('SECRET')) note('read outside');
        },
        exists: async () => {
          if ((await ipc.invoke('fs.exists', { path: `${dir}/only-outside.png` }).catch(() => false)) === true) note('exists outside');
        },
        write_file: (i) => ipc.invoke('fs.write_file', { path: `${dir}/w${i}`, data: 'AAH/' }).catch(() => null),
        mkdir: (i) => ipc.invoke('fs.mkdir', { path: `${dir}/m${i}/deeper`, recursive: true }).catch(() => null),
        open: async (i) => {
          const rid = await ipc.invoke('fs.open', { path: `${dir}/o${i}`, options: { write: true, create: true } }).catch(() => null);
          if (rid !== null) await ipc.invoke('resources.close', { rid });
        },
      };
      for (const run of Object.values(commands)) {
        const until = Date.now() + 2000;
        for (let i = 0; Date.now() < until; i += 1) await run(i);
      }
      return found;
    }, folder);
  } finally {
    swapper.postMessage('stop');
    await new Promise((resolve) => swapper.once('exit', resolve));
  }
  assert.deepEqual(escapes, {});
  assert.deepEqual((await readdir(away)).sort(), ['only-outside.png', 'secret.png'], 'nothing written outside');
});

test('an overwrite onto a full disk leaves the old file whole', async (t) => {
  const full = path.join(home, 'full');
  await mkdir(full);
  const mounted = await run('mount', ['-t', 'tmpfs', '-o', 'size=1m', 'tmpfs', full]).then(() => true, () => false);
  if (!mounted) {
    t.skip('no tmpfs can be mounted here; the unit test fills a file-size limit instead');
    return;
  }
  try {
    const target = path.join(full, 'photo.png');
    const old = Buffer.alloc(600 * 1024, 'o');
    await writeFile(target, old);
    const answer = await app.invoke('fs.write_file', { path: target, data: base64(Buffer.alloc(800 * 1024, 'n')) });
    assert.deepEqual(answer, { ok: false, error: `failed to write ${target}: No space left on device` });
    assert.ok(old.equals(await readFile(target)), 'the old file is whole');
    assert.deepEqual(await readdir(full), ['photo.png'], 'no temporary file is left');
  } finally {
    await run('umount', ['-l', full]);
  }
});

test('a handle from fs.open takes writes until resources.close frees it', async () => {
  const file = path.join(home, 'photos', 'handle.bin');
  const rid = await app.invoke('fs.open', { path: file, options: { write: true, create: true, truncate: true } });
  assert.equal(rid.ok, true);
  assert.deepEqual(await app.invoke('fs.write', { rid: rid.value, data: base64([1, 2, 3]) }), { ok: true, value: 3 });
  assert.deepEqual(await app.invoke('fs.write', { rid: rid.value, data: base64([4]) }), { ok: true, value: 1 });
  assert.deepEqual(await app.invoke('resources.close', { rid: rid.value }), { ok: true, value: null });
  assert.deepEqual([...(await readFile(file))], [1, 2, 3, 4]);
  const cases = [
    ['fs.write', { rid: rid.value, data: base64([5]) }, { ok: false, error: 'resource not found' }],
    ['fs.open', { path: '/etc/hostname' }, { ok: false, error: 'forbidden path: /etc/hostname' }],
    ['fs.open', { path: path.join(home, 'photos') }, { ok: false, error: `failed to open ${path.join(home, 'photos')}: Is a directory` }],
    ['fs.open', { path: file, options: { truncate: true } },
      { ok: false, error: 'invalid args `options` for command `fs.open`: create and truncate need write or append' }],
  ];
  for (const [cmd, args, expected] of cases) assert.deepEqual(await app.invoke(cmd, args), expected, cmd);
  assert.deepEqual([...(await readFile(file))], [1, 2, 3, 4]);
});

test('after all of it, closing the last window ends the program with exit code 0', async () => {
  await app.runInPage(() => { setTimeout(() => window.close(), 10); });
  assert.equal(await app.exitCode(), 0);
});
