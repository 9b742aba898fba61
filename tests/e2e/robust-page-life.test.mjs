// What a page holds ends with the page: a page that reloads, or whose web
// process is killed, leaves its handles and images behind, and the page that
// follows has the whole budget of its own. A login window whose page keeps
// ending closes, and the waiting login ends as if the user had closed it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, readdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import zlib from 'node:zlib';

import { startSession, waitFor, webProcessesOf } from './harness/index.mjs';
import { startLoginPage } from '../fakes/login-page.mjs';

let session;

before(async () => {
  session = await startSession();
});

after(async () => {
  await session?.close();
});

function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; bit += 1) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return (crc ^ 0xffffffff) >>> 0;
}

function chunk(type, body) {
  const head = Buffer.alloc(4);
  head.writeUInt32BE(body.length);
  const typed = Buffer.concat([Buffer.from(type, 'latin1'), body]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(typed));
  return Buffer.concat([head, typed, crc]);
}

// A grey PNG of black pixels: a small file that decodes into 256 MiB of RGBA.
function blackPng(side) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(side, 0);
  header.writeUInt32BE(side, 4);
  header[8] = 8; // 8 bits, grey, no interlace
  const pixels = zlib.deflateSync(Buffer.alloc((side + 1) * side), { level: 9 });
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', pixels), chunk('IEND', Buffer.alloc(0))]).toString('base64');
}

const LARGEST = blackPng(8192); // 64 megapixels: four fill the budget
const full = (file) => `failed to open ${file}: a page holds at most 256 files open at once; close one with resources.close first`;
const noRoom = 'images may hold at most 1024 MiB of pixels together; no room is left for one of 8192 x 8192 pixels: ' +
  'close some with resources.close first';

async function residentMiB(pid) {
  const status = await readFile(`/proc/${pid}/status`, 'utf8');
  return Math.round(Number(/VmRSS:\s+(\d+)/.exec(status)[1]) / 1024);
}

const openFiles = async (pid) => (await readdir(`/proc/${pid}/fd`)).length;

// Fills both bounds from the page: 256 handles and four of the largest images.
// Answers their ids after checking that one more of either is refused.
async function holdTheLimits(app, file) {
  const handles = await app.runInPage((target) => Promise.all(
    Array.from({ length: 256 }, () => window.__kelvadraIpc.invoke('fs.open', { path: target }))), file);
  const images = [];
  for (let i = 0; i < 4; i += 1) images.push((await app.invoke('image.from_bytes', { bytes: LARGEST })).value);
  const refused = [
    await app.invoke('fs.open', { path: file }),
    await app.invoke('image.from_bytes', { bytes: LARGEST }),
  ];
  assert.deepEqual(refused, [{ ok: false, error: full(file) }, { ok: false, error: noRoom }], 'one more of either is refused');
  assert.equal(new Set(images).size, 4, `four images held: ${images}`);
  return { handles, images };
}

// The old page's ids reach nothing in the page that follows.
async function assertOldIdsGone(app, held) {
  const image = held.images.at(-1);
  const cases = [
    ['resources.close', { rid: image }, { ok: false, error: 'resource not found' }],
    ['image.size', { rid: image }, { ok: false, error: `no image has the resource id ${image}` }],
    ['fs.write', { rid: held.handles[0], data: 'AA==' }, { ok: false, error: 'resource not found' }],
    ['resources.close', { rid: held.handles.at(-1) }, { ok: false, error: 'resource not found' }],
  ];
  for (const [cmd, args, expected] of cases) assert.deepEqual(await app.invoke(cmd, args), expected, cmd);
}

async function launchWithFile() {
  const app = await session.launch();
  const file = path.join(app.home, 'held.bin');
  await writeFile(file, 'held');
  return { app, file, pid: await app.pid() };
}

test('a reloaded page leaves its handles and images behind and has the whole budget again', async (t) => {
  const { app, file, pid } = await launchWithFile();
  try {
    const idle = await residentMiB(pid);
    const held = await holdTheLimits(app, file);
    const holding = await residentMiB(pid);
    const filesHeld = await openFiles(pid);
    await app.runInPage(() => {
      window.__oldPage = true;
      setTimeout(() => location.reload(), 0);
    });
    await waitFor(() => app.runInPage(() => !window.__oldPage && document.readyState === 'complete').catch(() => false),
      { what: 'the reloaded page' });
    // The program's own descriptors of the reload (its page files, its messages) may
    // still be open for a moment under load: the old page's 256 must go all the same.
    await waitFor(async () => (await openFiles(pid)) <= filesHeld - 256, { what: 'the old page\'s files to close' });
    const reloaded = await residentMiB(pid);
    t.diagnostic(`resident: idle ${idle} MiB, holding ${holding} MiB, after the reload ${reloaded} MiB`);
    assert.ok(reloaded < holding - 768, `the old page's pixels are freed: ${holding} -> ${reloaded} MiB`);
    await assertOldIdsGone(app, held);
    await holdTheLimits(app, file);
  } finally {
    await app.quit();
  }
});

test('a page whose web process was killed leaves everything it held behind', async (t) => {
  const { app, file, pid } = await launchWithFile();
  try {
    await holdTheLimits(app, file);
    const holding = await residentMiB(pid);
    const filesHeld = await openFiles(pid);
    const processes = await webProcessesOf(pid);
    for (const child of processes) process.kill(child, 'SIGKILL');
    // The window loads the page again in a new process.
    await waitFor(async () => {
      const now = await webProcessesOf(pid);
      return now.length > 0 && now.every((p) => !processes.includes(p));
    }, { what: 'a new web process' });
    await waitFor(async () => (await openFiles(pid)) <= filesHeld - 256, { what: 'the old page\'s files to close' });
    const after = await residentMiB(pid);
    t.diagnostic(`resident: holding ${holding} MiB, after the end of the web process ${after} MiB`);
    assert.ok(after < holding - 768, `the old page's pixels are freed: ${holding} -> ${after} MiB`);
  } finally {
    await app.quit();
  }
});

test('a login window whose page keeps ending closes at the third end within a minute; the login is cancelled', async () => {
  const login = await startLoginPage("report('ran');");
  const loginPageLoads = () => login.reports.length;
  const app = await session.launch({ env: { KELVADRA_WECHAT_CONNECT_BASE: login.url } });
  try {
    const pid = await app.pid();
    const mainProcesses = await webProcessesOf(pid);
    await app.runInPage(() => {
      window.__login = window.__kelvadraIpc.invoke('start_wechat_login').catch((e) => e);
    });
    const loginProcesses = async () => (await webProcessesOf(pid)).filter((p) => !mainProcesses.includes(p));
    for (let end = 1; end <= 3; end += 1) {
      await waitFor(() => loginPageLoads() === end, { what: `login page load ${end}` });
      const [process_] = await waitFor(async () => {
        const found = await loginProcesses();
        return found.length === 1 && found;
      }, { what: `the login page's process before end ${end}` });
      process.kill(process_, 'SIGKILL');
      if (end < 3) await waitFor(async () => !(await loginProcesses()).includes(process_), { what: 'the end' });
    }
    await waitFor(async () => (await session.windowsTitled('微信登录')).length === 0, { what: 'the login window to close' });
    // The automation session ends with a crash of any page it sees: the
    // command's answer is read from its diagnostic line.
    assert.equal(loginPageLoads(), 3, 'not loaded again after the third end');
    const answered = await waitFor(async () => /\[wechat\] command return: failed, error=用户取消登录/.test(
      await readFile(app.stdoutFile, 'utf8')), { what: 'the login to answer' }).catch(() => false);
    const output = await readFile(app.stdoutFile, 'utf8');
    const ended = await app.pid() ? 'runs' : `has ended with ${await readFile(app.exitFile, 'utf8').catch(() => '?')}`;
    assert.ok(answered, `the login answers as a closed window; the program ${ended}, ` +
      `its output ends: ${output.slice(-600)}`);
  } finally {
    await app.quit();
    await login.close();
  }
});
