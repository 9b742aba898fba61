// The window stays usable whatever the page does: long message boxes, a
// page asking for another title, the file picker and its scope, and a web
// process that dies under the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';

import { startSession, sleep, waitFor, webProcessesOf } from './harness/index.mjs';
import { startLoginPage } from '../fakes/login-page.mjs';
import { ENDPOINTS, startAccountService } from '../fakes/account-service.mjs';

let session;
let app;
let outside; // a folder outside the program's home

before(async () => {
  session = await startSession();
  app = await session.launch();
  await noteMainWindow(app);
  outside = path.join(app.folders.root, 'outside');
  await mkdir(outside, { recursive: true });
});

after(async () => {
  await session?.close();
});

// The windows titled Kelvadra of one run of the program.
async function titledKelvadra(of) {
  return (await session.windowsOf(await of.pid())).filter((w) => w.title === 'Kelvadra').map((w) => w.id);
}

// The main window of a run, noted while it is the only one of its title.
const mainWindows = new Map();
async function noteMainWindow(of) {
  const [id] = await waitFor(async () => {
    const ids = await titledKelvadra(of);
    return ids.length === 1 && ids;
  }, { what: 'the main window' });
  mainWindows.set(of, id);
}

async function boxesOf(of) {
  return (await titledKelvadra(of)).filter((id) => id !== mainWindows.get(of));
}

async function waitForBoxes(count, of = app) {
  return waitFor(async () => {
    const boxes = await boxesOf(of);
    return boxes.length === count && boxes;
  }, { what: `${count} message box(es)` });
}

async function confirmBox(of = app) {
  const boxes = await boxesOf(of);
  await session.xdotool('windowfocus', '--sync', boxes[boxes.length - 1]);
  await session.xdotool('key', 'Return');
  await waitForBoxes(boxes.length - 1, of);
}

test('a long alert returns at once, its box opens and the page goes on while it is open', async (t) => {
  for (const size of [100 * 1024, 1024 * 1024]) {
    const started = Date.now();
    const after = await app.runInPage((length) => {
      window.alert('长'.repeat(length / 3));
      return 'went on';
    }, size);
    assert.equal(after, 'went on');
    await waitForBoxes(1);
    const shown = Date.now() - started;
    assert.equal(await app.runInPage(() => 40 + 2), 42, 'the page answers while the box is open');
    const [box] = await boxesOf(app);
    const [, width, height] = /Geometry: (\d+)x(\d+)/.exec(await session.xdotool('getwindowgeometry', box));
    assert.ok(Number(width) <= 1920 && Number(height) <= 1080, `the box fits on the screen: ${width} x ${height}`);
    t.diagnostic(`${size / 1024} KB alert: box shown after ${shown} ms`);
    await confirmBox();
  }
});

test('the message box is titled Kelvadra whatever title the page asks for', async () => {
  await app.runInPage(() => {
    window.__closed = window.__kelvadraIpc.invoke('dialog.message', { message: '请输入密码', title: 'System Authentication' });
  });
  await waitForBoxes(1);
  assert.deepEqual(await session.windowsTitled('System Authentication'), []);
  await confirmBox();
  assert.equal(await app.runInPage(() => window.__closed), null);
});

const toText = (value) => Buffer.from(value, 'base64').toString();

test('a file picked outside home becomes readable by itself, its sibling does not', async () => {
  const folder = path.join(outside, 'single');
  await mkdir(folder, { recursive: true });
  const picked = path.join(folder, 'photo.png');
  const sibling = path.join(folder, 'sibling.png');
  await writeFile(picked, 'picked bytes');
  await writeFile(sibling, 'sibling bytes');
  assert.deepEqual(await app.invoke('fs.read_file', { path: picked }), { ok: false, error: `forbidden path: ${picked}` });

  await app.runInPage(() => {
    window.__picked = window.__kelvadraIpc.invoke('dialog.open', { multiple: false });
  });
  await session.answerFilePicker(app, picked);
  assert.equal(await app.runInPage(() => window.__picked), picked);

  const read = await app.invoke('fs.read_file', { path: picked });
  assert.equal(read.ok, true);
  assert.equal(toText(read.value), 'picked bytes');
  for (const [cmd, args] of [['fs.read_file', {}], ['fs.write_file', { data: '' }]]) {
    assert.deepEqual(await app.invoke(cmd, { path: sibling, ...args }), { ok: false, error: `forbidden path: ${sibling}` }, cmd);
  }
  assert.equal(await readFile(sibling, 'utf8'), 'sibling bytes');
});

test('several files picked through a filter by extension', async () => {
  const folder = path.join(outside, 'several');
  await mkdir(folder, { recursive: true });
  for (const name of ['a.png', 'b.PNG', 'c.txt', 'd.jpg']) await writeFile(path.join(folder, name), name);
  await app.runInPage(() => {
    window.__picked = window.__kelvadraIpc.invoke('dialog.open', {
      multiple: true, filters: [{ name: 'PNG 图片', extensions: ['png'] }],
    });
  });
  await session.answerFilePickerWithAll(app, folder);
  const picked = await app.runInPage(() => window.__picked);
  assert.deepEqual([...picked].sort(), [path.join(folder, 'a.png'), path.join(folder, 'b.PNG')]);
  for (const file of picked) assert.equal(toText((await app.invoke('fs.read_file', { path: file })).value), path.basename(file));
  const unlisted = path.join(folder, 'c.txt');
  assert.deepEqual(await app.invoke('fs.read_file', { path: unlisted }), { ok: false, error: `forbidden path: ${unlisted}` });
});

test('a cancelled file picker answers nothing', async () => {
  await app.runInPage(() => {
    window.__picked = window.__kelvadraIpc.invoke('dialog.open', { multiple: true });
  });
  const pid = await app.pid();
  const picker = await waitFor(async () => (await session.windowsOf(pid)).find((w) => w.title !== 'Kelvadra'), {
    what: 'the picker',
  });
  await sleep(300);
  await session.xdotool('windowfocus', '--sync', picker.id);
  await session.xdotool('key', 'Escape');
  assert.equal(await app.runInPage(() => window.__picked), null);
});

test('file picker arguments of the wrong shape are refused before a picker opens', async () => {
  const invalid = 'invalid args `filters` for command `dialog.open`: expected a list of filters, each with a name and a list of extensions';
  const cases = [
    { filters: 'png' },
    { filters: [{ name: 'PNG' }] },
    { filters: [{ name: 'PNG', extensions: 'png' }] },
    { filters: [{ name: 7, extensions: ['png'] }] },
    { filters: [{ name: 'PNG', extensions: [''] }] },
    { filters: [{ name: 'PNG', extensions: [3] }] },
  ];
  for (const args of cases) {
    assert.deepEqual(await app.invoke('dialog.open', args), { ok: false, error: invalid }, JSON.stringify(args));
  }
  const windows = await session.windowsOf(await app.pid());
  assert.deepEqual(windows.filter((w) => w.title && w.title !== 'Kelvadra'), [], 'no picker');
});

test('a dropped file whose name is no UTF-8 reaches the page, which tells the user it cannot read it', async () => {
  const folder = path.join(outside, 'bytes');
  await mkdir(folder, { recursive: true });
  await writeFile(Buffer.concat([Buffer.from(`${folder}/`), Buffer.from([0xff]), Buffer.from('.png')]), 'x');
  await app.runInPage(async () => {
    window.__drops = [];
    const id = await window.__kelvadraIpc.invoke('event.listen', { event: 'drag-drop' });
    window.addEventListener('kelvadra-ipc-event', (e) => {
      const message = JSON.parse(e.detail);
      if (message.ids.includes(id)) window.__drops.push(message.payload);
    });
  });
  assert.equal(await session.dropFiles([`file://${folder}/%FF.png`]), true);
  const drop = await waitFor(async () => (await app.runInPage(() => window.__drops)).find((e) => e.type === 'drop'), {
    what: 'the drop event',
  });
  assert.deepEqual(drop.paths, [`${folder}/\uFFFD.png`]);
  await waitForBoxes(1);
  await confirmBox();
  assert.equal(await app.runInPage(() => 'alive'), 'alive');
});

async function killWebProcesses(pid) {
  const processes = await webProcessesOf(pid);
  assert.ok(processes.length > 0, 'a web process to end');
  for (const child of processes) process.kill(child, 'SIGKILL');
}

// The reloaded page refreshes its stored account: each refresh that reaches
// the account service shows a page that runs and a bridge that answers.
// A request the page writes itself, past the bridge client, nested far
// deeper than any command needs.
test('requests nested without bound are refused and the program lives on', async () => {
  const depth = 200000;
  const nested = '['.repeat(depth) + ']'.repeat(depth);
  for (const cmd of ['event.emit', 'menu.new', 'compress_images']) {
    const body = `{"cmd":"${cmd}","args":{"event":"e","kind":"menu","payload":${nested},"items":${nested}}}`;
    const reply = await app.runInPage((text) => new Promise((resolve) => {
      const id = 'deep-' + Math.random();
      const listener = (event) => {
        if (!String(event.detail).startsWith(id + '\n')) return;
        window.removeEventListener('kelvadra-ipc-reply', listener);
        resolve(JSON.parse(String(event.detail).slice(id.length + 1)));
      };
      window.addEventListener('kelvadra-ipc-reply', listener);
      window.dispatchEvent(new CustomEvent('kelvadra-ipc-request', { detail: id + '\n' + text }));
    }), body);
    assert.deepEqual(reply, { ok: false, error: 'malformed command request' }, cmd);
  }
  assert.deepEqual(await app.invoke('path.basename', { path: '/a/b.png' }), { ok: true, value: 'b.png' });
});

test('a killed web process brings the page back with one message box; the login window reloads and waits on', async () => {
  const service = await startAccountService();
  // The page may come from the cache when it reloads: it reports each run.
  const login = await startLoginPage("report('ran');");
  const loginPageLoads = () => login.reports.length;
  const restarted = await session.launch({
    env: {
      KELVADRA_ACCOUNT_API_BASE: service.url,
      KELVADRA_WECHAT_CONNECT_BASE: login.url,
    },
  });
  try {
    const pid = await restarted.pid();
    await noteMainWindow(restarted);
    // Stored once the page has mounted, so that only a reload reads it.
    await waitFor(() => restarted.runInPage(() => document.getElementById('root').childElementCount > 0), {
      what: 'the page to render',
    });
    await restarted.runInPage(() => {
      localStorage.setItem('kelvadra_app_account', JSON.stringify({ uid: 'u-1', token: 't-1', nickName: '小明' }));
      window.__login = window.__kelvadraIpc.invoke('start_wechat_login').catch((e) => e);
    });
    await waitFor(() => loginPageLoads() === 1, { what: 'the login page' });
    // A page that mounted just before the account was stored may have read it at
    // once: count from here.
    const userGets = () => service.requests.filter((r) => r.path === ENDPOINTS.userGet).length;
    const before = userGets();
    const refreshes = () => userGets() - before;

    // The automation session ends with the page it drove; the program does not.
    await killWebProcesses(pid);
    await waitFor(() => refreshes() === 1, { what: 'the reloaded page to refresh the account' });
    await waitFor(() => loginPageLoads() === 2, { what: 'the login page to reload' });
    await waitForBoxes(1, restarted);

    // Ended again while the box is open: the page comes back, no second box.
    await killWebProcesses(pid);
    await waitFor(() => refreshes() === 2, { what: 'the page to come back again' });
    await sleep(500);
    assert.equal((await boxesOf(restarted)).length, 1, 'one box');
    await confirmBox(restarted);

    assert.equal((await session.windowsTitled('微信登录')).length, 1, 'the login window stays open');
    const output = await readFile(restarted.stdoutFile, 'utf8');
    assert.doesNotMatch(output, /\[wechat\] command return/, 'the login still waits');
    assert.equal(await restarted.pid(), pid);
  } finally {
    await restarted.quit();
    await login.close();
    await service.close();
  }
});
