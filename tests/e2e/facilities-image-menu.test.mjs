// The image and menu facilities through the bridge, in the real program:
// pixel buffers made, read and measured; menus shown as the window's menu
// bar and as pop-ups, their items reaching the page as events.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';

import { startSession, sleep, waitFor } from './harness/index.mjs';

// 3 x 2 pixels, red, half-transparent green, transparent blue, then three more.
const png = 'iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAYAAACddGYaAAAAHUlEQVR4nGP4z8DwHwgbQBQDIxMzy6/ff/4yAHkAdbEJdDN60XsAAAAASUVORK5CYII=';
const pngPixels = '/wAA/wD/AIAAAP8AAQIDBPr7/P0AAAD/';

let session;
let app;
let mainWindow;

before(async () => {
  session = await startSession();
  app = await session.launch();
  [mainWindow] = await session.windowsTitled('Kelvadra');
  // The page records every menu event it hears.
  await app.runInPage(async () => {
    window.__menuEvents = [];
    const id = await window.__kelvadraIpc.invoke('event.listen', { event: 'menu-event' });
    window.addEventListener('kelvadra-ipc-event', (e) => {
      const message = JSON.parse(e.detail);
      if (message.event === 'menu-event' && message.ids.includes(id)) window.__menuEvents.push(message.payload);
    });
  });
});

after(async () => {
  await session?.close();
});

async function value(cmd, args) {
  const answer = await app.invoke(cmd, args);
  assert.ok(answer.ok, `${cmd} ${JSON.stringify(args)}: ${answer.error}`);
  return answer.value;
}

const node = async (args) => (await value('menu.new', args)).rid;

// Waits for the page to hear of the item `id`, and forgets what it heard.
async function heard(id, what) {
  await waitFor(async () => (await app.runInPage(() => window.__menuEvents)).includes(id), { what, timeout: 5000 });
  await app.runInPage(() => { window.__menuEvents = []; });
}

async function key(...keys) {
  await session.xdotool('windowfocus', '--sync', mainWindow);
  for (const k of keys) {
    await session.xdotool('key', k);
    await sleep(150);
  }
}

test('images are made from pixels, encoded bytes and files, and read back', async () => {
  const outside = path.join(app.folders.root, 'outside.png');
  const inHome = path.join(app.home, 'a.png');
  await writeFile(outside, Buffer.from(png, 'base64'));
  await writeFile(inHome, Buffer.from(png, 'base64'));
  for (const [cmd, args] of [
    ['image.new', { rgba: pngPixels, width: 3, height: 2 }],
    ['image.from_bytes', { bytes: png }],
    ['image.from_path', { path: inHome }],
  ]) {
    const rid = await value(cmd, args);
    assert.deepEqual(await app.invoke('image.size', { rid }), { ok: true, value: { width: 3, height: 2 } }, cmd);
    assert.deepEqual(await app.invoke('image.rgba', { rid }), { ok: true, value: pngPixels }, cmd);
  }
  const refused = [
    ['image.new', { rgba: pngPixels, width: 2, height: 2 }, 'an RGBA image of 2 x 2 pixels needs 16 bytes, not 24'],
    ['image.new', { rgba: pngPixels, width: '3', height: 2 },
      'invalid args `width` for command `image.new`: invalid type: string "3", expected u32'],
    ['image.from_bytes', { bytes: 'bm90IGFuIGltYWdl' }, /^cannot decode the image: /],
    ['image.from_bytes', {}, 'invalid args `bytes` for command `image.from_bytes`: command image.from_bytes missing required key bytes'],
    ['image.from_path', { path: outside }, `forbidden path: ${outside}`],
    ['image.from_path', { path: app.home }, `not a regular file: ${app.home}`],
    ['image.size', { rid: 'one' }, 'invalid args `rid` for command `image.size`: invalid type: string "one", expected u32'],
    ['image.rgba', { rid: 4000 }, 'no image has the resource id 4000'],
  ];
  for (const [cmd, args, error] of refused) {
    const answer = await app.invoke(cmd, args);
    assert.equal(answer.ok, false, cmd);
    if (error instanceof RegExp) assert.match(answer.error, error, cmd);
    else assert.equal(answer.error, error, cmd);
  }
  const rid = await value('image.new', { rgba: 'AAAAAA==', width: 1, height: 1 });
  assert.deepEqual(await app.invoke('resources.close', { rid }), { ok: true, value: null });
  assert.deepEqual(await app.invoke('image.size', { rid }), { ok: false, error: `no image has the resource id ${rid}` });
});

test('the application menu, then a window menu of its own, sit above the web view', async () => {
  assert.equal(await app.runInPage(() => window.innerHeight), 800);
  const everywhere = await node({ kind: 'item', id: 'everywhere', text: 'Everywhere', accelerator: 'Ctrl+J' });
  const appMenu = await node({ kind: 'menu', items: [await node({ kind: 'submenu', text: 'App', items: [everywhere] })] });
  await value('menu.set_as_app_menu', { rid: appMenu });
  const shrunk = await waitFor(async () => {
    const height = await app.runInPage(() => window.innerHeight);
    return height < 800 && height;
  }, { what: 'the web view to move down under the menu bar' });
  assert.ok(shrunk > 750, `the bar is a bar, not ${800 - shrunk} pixels`);
  await key('ctrl+j');
  await heard('everywhere', 'the application menu accelerator');

  const icon = await value('image.from_bytes', { bytes: png });
  const open = await node({ kind: 'item', id: 'open', text: 'Open', accelerator: 'CmdOrCtrl+K', icon });
  const grid = await node({ kind: 'check', id: 'grid', text: 'Grid' });
  const off = await node({ kind: 'item', id: 'off', text: 'Off', enabled: false });
  const file = await node({ kind: 'submenu', id: 'file', text: 'File', items: [open, grid] });
  const bar = await node({ kind: 'menu', items: [file] });
  await value('menu.append', { rid: file, items: [off] });
  await value('menu.set_as_window_menu', { rid: bar });
  await sleep(300);
  assert.equal(await app.runInPage(() => window.innerHeight), shrunk, 'one bar, not two');
  // The window's own menu replaces the application menu here.
  await key('ctrl+j');
  await key('ctrl+k');
  await heard('open', 'the window menu accelerator');
  assert.deepEqual(await app.runInPage(() => window.__menuEvents), []);

  // Open "File" with the pointer, then choose its second item, the check item.
  await session.xdotool('mousemove', '--window', mainWindow, '20', String(Math.round((800 - shrunk) / 2)));
  await session.xdotool('click', '1');
  await sleep(300);
  await key('Down', 'Down', 'Return');
  await heard('grid', 'the check item chosen from the menu bar');
  assert.equal(await value('menu.is_checked', { rid: grid }), true);
  // The disabled item cannot be chosen: the menu skips it.
  await session.xdotool('click', '1');
  await sleep(300);
  await key('Up', 'Return');
  await heard('grid', 'the last enabled item');
  assert.equal(await value('menu.is_checked', { rid: grid }), false);
  // Checked by the page, the shown item is checked too: choosing it unchecks it.
  await value('menu.set_checked', { rid: grid, checked: true });
  assert.equal(await value('menu.is_checked', { rid: grid }), true);
  await sleep(300);
  await session.xdotool('click', '1');
  await sleep(300);
  await key('Down', 'Down', 'Return');
  await heard('grid', 'the check item chosen again');
  assert.equal(await value('menu.is_checked', { rid: grid }), false);
  // A changed accelerator is the one that works.
  await value('menu.set_accelerator', { rid: open, accelerator: 'Ctrl+L' });
  await sleep(300);
  await key('ctrl+l');
  await heard('open', 'the changed accelerator');
});

test('a pop-up menu shows at a point and reports the chosen item', async () => {
  const first = await node({ kind: 'item', id: 'first', text: 'First' });
  const second = await node({ kind: 'item', id: 'second', text: 'Second' });
  const menu = await node({ kind: 'menu', items: [first, second] });
  const before = (await session.xdotool('search', '--onlyvisible', '--name', '.*').catch(() => '')).split('\n');
  await value('menu.popup', { rid: menu, at: { x: 200, y: 150 } });
  await waitFor(async () => {
    const now = (await session.xdotool('search', '--onlyvisible', '--name', '.*').catch(() => '')).split('\n');
    return now.some((id) => !before.includes(id));
  }, { what: 'the pop-up window', timeout: 5000 });
  await key('Down', 'Down', 'Return');
  await heard('second', 'the pop-up item');
  await value('menu.popup', { rid: menu });
  await sleep(300);
  await key('Escape');
  await sleep(300);
  assert.deepEqual(await app.runInPage(() => window.__menuEvents), [], 'a dismissed pop-up reports nothing');
});

test('the default menu edits the page', async () => {
  const menu = await value('menu.default', {});
  assert.equal(menu.kind, 'menu');
  await app.runInPage(() => {
    const field = document.createElement('input');
    field.id = 'menu-probe';
    field.value = 'some text';
    document.body.prepend(field);
    field.focus();
    field.setSelectionRange(0, 0);
  });
  const windowMenu = await value('menu.set_as_window_menu', { rid: menu.rid });
  assert.equal(windowMenu, null);
  await sleep(300);
  // "Edit", then its last item, "Select All".
  const height = await app.runInPage(() => window.innerHeight);
  await session.xdotool('mousemove', '--window', mainWindow, '20', String(Math.round((800 - height) / 2)));
  await session.xdotool('click', '1');
  await sleep(300);
  await key('Up', 'Return');
  const selected = await waitFor(async () => {
    const range = await app.runInPage(() => {
      const field = document.getElementById('menu-probe');
      return [field.selectionStart, field.selectionEnd];
    });
    return range[1] === 9 && range;
  }, { what: 'the text to be selected', timeout: 5000 });
  assert.deepEqual(selected, [0, 9]);
  assert.deepEqual(await app.runInPage(() => window.__menuEvents), [], 'editing items tell the page nothing');
  await app.runInPage(() => document.getElementById('menu-probe').remove());
});

test('menu commands refuse wrong arguments and read back what was set', async () => {
  const item = await node({ kind: 'item', text: 'Item' });
  const sub = await node({ kind: 'submenu', text: 'Sub', items: [item] });
  const bar = await node({ kind: 'menu', items: [sub] });
  const got = await value('menu.get', { rid: bar, id: (await value('menu.items', { rid: sub }))[0].id });
  assert.equal(got.rid, item);
  await value('menu.set_text', { rid: item, text: '打开' });
  assert.equal(await value('menu.text', { rid: item }), '打开');
  await value('menu.set_enabled', { rid: item, enabled: false });
  assert.equal(await value('menu.is_enabled', { rid: item }), false);
  const line = await node({ kind: 'separator' });
  await value('menu.insert', { rid: sub, items: [line], position: 0 });
  await value('menu.prepend', { rid: sub, items: [await node({ kind: 'item', id: 'top' })] });
  assert.deepEqual((await value('menu.items', { rid: sub })).map((i) => i.kind), ['item', 'separator', 'item']);
  assert.equal((await value('menu.remove_at', { rid: sub, position: 0 })).id, 'top');
  await value('menu.remove', { rid: sub, item: line });
  assert.deepEqual((await value('menu.items', { rid: sub })).map((i) => i.rid), [item]);
  await value('menu.set_icon', { rid: item, icon: await value('image.new', { rgba: 'AAAAAA==', width: 1, height: 1 }) });
  await value('menu.set_as_windows_menu', { rid: sub });
  await value('menu.set_as_help_menu', { rid: sub });
  const refused = [
    ['menu.new', { kind: 'button' }, 'invalid args `kind` for command `menu.new`: expected one of menu, submenu, item, check, separator, not "button"'],
    ['menu.append', { rid: sub, items: [sub] }, 'invalid args `items` for command `menu.append`: a submenu cannot contain itself'],
    ['menu.insert', { rid: sub, items: [line], position: 7 }, 'invalid args `position` for command `menu.insert`: 7 is past the end (1)'],
    ['menu.set_checked', { rid: item, checked: true }, 'an item cannot be checked'],
    ['menu.set_accelerator', { rid: item, accelerator: 'Ctrl+Nope' },
      'invalid args `accelerator` for command `menu.set_accelerator`: cannot read the accelerator "Ctrl+Nope": unknown key "Nope"'],
    ['menu.popup', { rid: bar, at: 'here' }, 'invalid args `at` for command `menu.popup`: expected a point {x, y}'],
    ['menu.set_as_window_menu', { rid: sub }, 'a submenu cannot be a menu bar'],
    ['menu.set_as_help_menu', { rid: item }, 'an item cannot have this role'],
    ['menu.text', {}, 'invalid args `rid` for command `menu.text`: command menu.text missing required key rid'],
  ];
  for (const [cmd, args, error] of refused) assert.deepEqual(await app.invoke(cmd, args), { ok: false, error }, cmd);
  // Closing a handle frees it; the tree still holds the item, and hands it out anew.
  assert.deepEqual(await app.invoke('resources.close', { rid: item }), { ok: true, value: null });
  assert.deepEqual(await app.invoke('menu.text', { rid: item }), { ok: false, error: `no menu or menu item has the resource id ${item}` });
  const again = (await value('menu.items', { rid: sub }))[0].rid;
  assert.notEqual(again, item);
  assert.equal(await value('menu.text', { rid: again }), '打开');
});
