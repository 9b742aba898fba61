// The page in the real program: adding, compressing in both modes, exporting into
// the default and a picked folder, the name-clash prompt and native drops.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile, stat, writeFile } from 'node:fs/promises';
import path from 'node:path';

import { startSession, waitFor } from './harness/index.mjs';
import { PagePilot, closeNewMessageBox, parseOutputBadge, windowsNamed } from './page-app.mjs';
import { imageInfo, makePhoto, makeTransparentPng, makeTurnedPhoto, pixelAt } from './page-fixtures.mjs';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

let session;
let app;
let page;
let sources; // fixtures outside the program's home folder
let picked; // a folder outside home, chosen in the real picker

before(async () => {
  session = await startSession();
  app = await session.launch();
  page = new PagePilot(app);
  const root = path.join(app.folders.root, 'sources');
  picked = path.join(app.folders.root, 'picked');
  await mkdir(root, { recursive: true });
  await mkdir(picked, { recursive: true });
  sources = {
    photo: await makePhoto(path.join(root, 'photo.jpg'), 1600, 1200, 7),
    shot: await makeTransparentPng(path.join(root, 'shot.png'), 300, 200),
    pic: path.join(root, 'pic.webp'),
    notes: path.join(root, 'notes.txt'),
  };
  await run('convert', ['-size', '640x480', 'gradient:blue-yellow', sources.pic]);
  await writeFile(sources.notes, 'not an image');
});

after(async () => {
  await session?.close();
});

async function outputsOnDisk(folder, names) {
  const files = {};
  for (const name of names) {
    const file = path.join(folder, name);
    files[name] = { ...(await imageInfo(file)), bytes: (await stat(file)).size, file };
  }
  return files;
}

async function clearList() {
  if ((await page.rows()).length > 0) await page.click('清空图片');
  await page.waitForRows(0);
}

test('images picked through the file input are compressed to the target and exported to ~/Kelvadra', async () => {
  await page.addThroughInput([sources.photo, sources.shot, sources.notes]);
  const added = await page.waitForRows(2);
  assert.deepEqual(added.map((r) => [r.name, r.source.split(' • ')[0], r.output]), [
    ['photo.jpg', '1600×1200', '待压缩'],
    ['shot.png', '300×200', '待压缩'],
  ]);

  // The field shows what is typed while it has the focus, and the stored value after.
  const target = '.unit-input-container input';
  for (const [typed, stored] of [['200', '200'], ['0300', '300'], ['5', '10'], ['60', '60']]) {
    assert.equal(await page.typeOver(target, typed), typed);
    assert.equal(await page.fieldValue(target), stored);
  }
  await page.compress();
  const rows = await page.rows();
  const shown = rows.map((r) => parseOutputBadge(r.output));
  assert.ok(shown.every((o) => o && o.kb <= 60), JSON.stringify(rows));

  await page.click('导出压缩结果');
  const folder = path.join(app.home, 'Kelvadra');
  const notice = await page.waitForDialog('导出成功');
  assert.equal(notice.body, `导出成功：已保存 2 张图片。\n保存文件夹：${folder}`);
  await page.closeNotice();
  assert.equal(await page.savedLine(), `已保存：${path.join(folder, 'shot_Kelvadra.jpg')}`);

  const files = await outputsOnDisk(folder, ['photo_Kelvadra.jpg', 'shot_Kelvadra.jpg']);
  for (const [i, name] of ['photo_Kelvadra.jpg', 'shot_Kelvadra.jpg'].entries()) {
    assert.equal(files[name].format, 'JPEG');
    assert.ok(files[name].bytes <= 60 * 1024, `${name}: ${files[name].bytes} bytes`);
    assert.deepEqual([files[name].w, files[name].h], [shown[i].w, shown[i].h]);
    assert.equal(shown[i].kb, Math.round(files[name].bytes / 1024));
  }
  // The photo needed a smaller size to fit; the small PNG fits at full size.
  assert.ok(shown[0].w < 1600 && Math.abs(shown[0].w / shown[0].h - 4 / 3) < 0.01);
  assert.deepEqual([shown[1].w, shown[1].h], [300, 200]);
  // Transparent parts turn white in JPEG output.
  assert.equal(await pixelAt(files['shot_Kelvadra.jpg'].file, 2, 2), '255,255,255');
});

test('manual mode with a size limit and the source format, exported into a picked folder', async () => {
  await clearList();
  assert.equal(await page.savedLine(), null);
  await page.addThroughInput([sources.photo, sources.shot, sources.pic]);
  await page.waitForRows(3);

  await page.clickText('手动压缩');
  await page.selectQuality('low');
  await page.clickText('限制最大尺寸');
  await page.setField('.size-limits .row:nth-child(1) input', '800');
  await page.setField('.size-limits .row:nth-child(2) input', '500');
  await page.click('原格式');

  await page.click('设置输出文件夹');
  await session.answerFolderPicker(app, picked);
  await waitFor(async () => (await app.runInPage(() => document.querySelector('.main-panel input[readonly]').value)) === picked,
    { what: 'the picked folder in the field' });

  await page.compress();
  const shown = (await page.rows()).map((r) => parseOutputBadge(r.output));
  assert.deepEqual(shown.map((o) => [o.w, o.h]), [[667, 500], [300, 200], [640, 480]]);

  await page.click('导出压缩结果');
  const notice = await page.waitForDialog('导出成功');
  assert.equal(notice.body, `导出成功：已保存 3 张图片。\n保存文件夹：${picked}`);
  await page.closeNotice();

  const files = await outputsOnDisk(picked, ['photo_Kelvadra.jpg', 'shot_Kelvadra.png', 'pic_Kelvadra.jpg']);
  assert.deepEqual(Object.values(files).map((f) => [f.format, f.w, f.h]), [
    ['JPEG', 667, 500],
    ['PNG', 300, 200],
    ['JPEG', 640, 480],
  ]);
  const { stdout: alpha } = await run('convert', [files['shot_Kelvadra.png'].file, '-format', '%[fx:p{2,2}.a]', 'info:']);
  assert.equal(alpha.trim(), '0');
});

async function snapshot(folder) {
  const names = ['photo_Kelvadra.jpg', 'shot_Kelvadra.png', 'pic_Kelvadra.jpg'];
  return Promise.all(names.map(async (name) => (await readFile(path.join(folder, name))).toString('base64')));
}

test('the name-clash prompt: cancel by the overlay, rename, overwrite', async () => {
  const before = await snapshot(picked);
  const clashText = '以下文件已存在：\nphoto_Kelvadra.jpg\nshot_Kelvadra.png\npic_Kelvadra.jpg\n\n请选择处理方式：';

  await page.click('导出压缩结果');
  assert.equal((await page.waitForDialog('发现重名文件')).body, clashText);
  await page.pressInDialogReleaseOnOverlay();
  assert.equal((await page.dialog())?.title, '发现重名文件');
  await page.clickOverlay();
  const cancelled = await page.waitForDialog('提示');
  assert.equal(cancelled.body, '已取消导出。');
  await page.closeNotice();
  assert.deepEqual(await snapshot(picked), before);

  await page.click('导出压缩结果');
  await page.waitForDialog('发现重名文件');
  await page.click('自动重命名');
  await page.waitForDialog('导出成功');
  await page.closeNotice();
  const renamed = await outputsOnDisk(picked, ['photo_Kelvadra(1).jpg', 'shot_Kelvadra(1).png', 'pic_Kelvadra(1).jpg']);
  assert.equal(Object.keys(renamed).length, 3);
  assert.equal(await page.savedLine(), `已保存：${path.join(picked, 'pic_Kelvadra(1).jpg')}`);
  assert.deepEqual(await snapshot(picked), before);

  for (const name of ['photo_Kelvadra.jpg', 'shot_Kelvadra.png', 'pic_Kelvadra.jpg']) {
    await writeFile(path.join(picked, name), 'old bytes');
  }
  await page.click('导出压缩结果');
  assert.equal((await page.waitForDialog('发现重名文件')).body, clashText);
  await page.click('覆盖');
  await page.waitForDialog('导出成功');
  await page.closeNotice();
  assert.deepEqual(await snapshot(picked), before);
  await assert.rejects(stat(path.join(picked, 'photo_Kelvadra(2).jpg')));
});

test('native drops: images are added in drop order; a text file spoils the whole drop', async () => {
  await clearList();
  await page.recordAlerts();
  const windows = await windowsNamed(session, 'Kelvadra');
  assert.equal(await session.dropFiles([sources.photo, sources.notes]), true);
  const alert = await waitFor(async () => (await page.alerts())[0], { what: 'the drop failure message' });
  // The text file fails to decode: the image element's error event in text form.
  assert.equal(alert, '读取拖拽文件失败：[object Event]');
  await closeNewMessageBox(session, windows);
  assert.deepEqual(await page.rows(), []);

  // Thumbnails of the first files are still being made when the last one fails.
  await app.runInPage(() => { window.__alerts = []; });
  assert.equal(await session.dropFiles([sources.photo, sources.shot, sources.notes]), true);
  assert.equal(await waitFor(async () => (await page.alerts())[0], { what: 'the second failure message' }),
    '读取拖拽文件失败：[object Event]');
  await closeNewMessageBox(session, windows);
  assert.deepEqual(await page.rows(), []);

  for (const [dropped, expected] of [
    [[sources.shot, sources.photo], [['shot.png', '300×200'], ['photo.jpg', '1600×1200']]],
    // The large photo's thumbnail takes longest; the rows keep the drop's order.
    [[sources.photo, sources.shot, sources.pic], [['photo.jpg', '1600×1200'], ['shot.png', '300×200'], ['pic.webp', '640×480']]],
  ]) {
    await clearList();
    assert.equal(await session.dropFiles(dropped), true);
    const rows = await page.waitForRows(expected.length);
    assert.deepEqual(rows.map((r) => [r.name, r.source.split(' • ')[0]]), expected);
  }
});

// The PNG that drawing each row's source on the page and serialising it there gives,
// against the row's thumbnail; and how many canvases the page serialised meanwhile.
test('native drops: thumbnails are serialised off the page, the same PNG as the page makes', async () => {
  await clearList();
  await app.runInPage(() => {
    window.__pageSerialised = 0;
    const toBlob = HTMLCanvasElement.prototype.toBlob;
    window.__restoreToBlob = () => { HTMLCanvasElement.prototype.toBlob = toBlob; };
    HTMLCanvasElement.prototype.toBlob = function counted(...args) {
      window.__pageSerialised += 1;
      return toBlob.apply(this, args);
    };
  });
  const dropped = [sources.photo, sources.shot, sources.pic];
  assert.equal(await session.dropFiles(dropped), true);
  await page.waitForRows(3);
  const rows = await app.runInPage(async (paths) => {
    const serialised = window.__pageSerialised;
    window.__restoreToBlob();
    const bytes = async (blob) => [...new Uint8Array(await blob.arrayBuffer())].join();
    const thumbs = [...document.querySelectorAll('.file-item img.thumb')].map((img) => img.src);
    const result = [];
    for (const [i, filePath] of paths.entries()) {
      const source = new Blob([await window.__kelvadraIpc.invokeBytes('fs.read_file', { path: filePath })]);
      const url = URL.createObjectURL(source);
      const image = new Image();
      await new Promise((resolve) => { image.onload = resolve; image.src = url; });
      await image.decode();
      const [w, h] = [image.naturalWidth, image.naturalHeight];
      const square = Math.min(w, h);
      const side = Math.min(124, square);
      const canvas = document.createElement('canvas');
      [canvas.width, canvas.height] = [side, side];
      canvas.getContext('2d').drawImage(image, (w - square) / 2, (h - square) / 2, square, square, 0, 0, side, side);
      const expected = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
      URL.revokeObjectURL(url);
      const shown = await (await fetch(thumbs[i])).blob();
      result.push({ type: shown.type, same: (await bytes(shown)) === (await bytes(expected)) });
    }
    return { serialised, result };
  }, dropped);
  assert.equal(rows.serialised, 0);
  assert.deepEqual(rows.result, dropped.map(() => ({ type: 'image/png', same: true })));
});

test('in the source format a source without an extension gives an output without one', async () => {
  await clearList();
  const scan = path.join(path.dirname(sources.photo), 'scan');
  await writeFile(scan, await readFile(sources.photo));
  assert.equal(await session.dropFiles([scan]), true);
  await page.waitForRows(1);
  await page.compress();
  await page.click('导出压缩结果');
  const notice = await page.waitForDialog('导出成功');
  assert.equal(notice.body, `导出成功：已保存 1 张图片。\n保存文件夹：${picked}\n文件名：scan_Kelvadra`);
  await page.closeNotice();
  assert.equal((await imageInfo(path.join(picked, 'scan_Kelvadra'))).format, 'JPEG');
});

// Whether each output of the run is the bytes of drawing that row's decoded element at its
// size and serialising it on the page (at the manual mode's "low" quality).
function sameAsDrawingEachElement(shown) {
  return app.runInPage(async (sizes) => {
    const files = [...document.querySelector('input.hidden-file').files];
    const bytes = async (blob) => [...new Uint8Array(await blob.arrayBuffer())].join();
    const outputs = window.__outputs;
    const result = [];
    for (const [i, file] of files.entries()) {
      const image = new Image();
      const url = URL.createObjectURL(file);
      await new Promise((resolve) => { image.onload = resolve; image.src = url; });
      const canvas = document.createElement('canvas');
      [canvas.width, canvas.height] = sizes[i];
      const context = canvas.getContext('2d');
      const png = file.name.endsWith('.png');
      if (!png) {
        context.fillStyle = '#ffffff';
        context.fillRect(0, 0, canvas.width, canvas.height);
      }
      context.drawImage(image, 0, 0, canvas.width, canvas.height);
      const expected = await new Promise((resolve) => canvas.toBlob(resolve, png ? 'image/png' : 'image/jpeg', 0.6));
      result.push({ name: file.name, same: (await bytes(expected)) === (await bytes(outputs[i])) });
    }
    return result;
  }, shown.map((o) => [o.w, o.h]));
}

// Outputs in list order, as the page puts them in place (each gets its object URL then).
async function captureOutputs() {
  await app.runInPage(() => {
    window.__outputs = [];
    if (window.__capturing) return;
    window.__capturing = true;
    const create = URL.createObjectURL;
    URL.createObjectURL = (blob) => {
      if (!(blob instanceof File)) window.__outputs.push(blob);
      return create.call(URL, blob);
    };
  });
}

test('a run gives the bytes of drawing each decoded image element and serialising it on the page', async () => {
  await clearList();
  const tall = await makePhoto(path.join(app.folders.root, 'sources', 'tall.jpg'), 333, 1000, 5);
  // A photo whose EXIF block turns it is drawn turned by the element, which no copy of
  // its pixels would give at every size.
  const turned = await makeTurnedPhoto(path.join(app.folders.root, 'sources', 'turned.jpg'), 1200, 900, 6);
  await page.addThroughInput([sources.photo, tall, sources.shot, turned]);
  await page.waitForRows(4);
  // Still the manual mode at "low" with the source format and the size limit on, as the
  // earlier tests left them; 100 × 100 is a strong reduction, where drawing anything but
  // the element itself gives other pixels.
  await page.setField('.size-limits .row:nth-child(1) input', '100');
  await page.setField('.size-limits .row:nth-child(2) input', '100');
  await captureOutputs();
  await page.compress();
  const shown = (await page.rows()).map((r) => parseOutputBadge(r.output));
  assert.deepEqual(shown.map((o) => [o.w, o.h]), [[100, 75], [33, 100], [100, 67], [75, 100]]);

  const compared = await sameAsDrawingEachElement(shown);
  assert.deepEqual(compared.map((c) => [c.name, c.same]),
    [['photo.jpg', true], ['tall.jpg', true], ['shot.png', true], ['turned.jpg', true]]);
});

test('a candidate drawn in bands gives the bytes of drawing the element whole', async () => {
  await clearList();
  await page.clickText('限制最大尺寸');
  // Shown 1200 × 1600: its full size is drawn in two bands.
  const turned = await makeTurnedPhoto(path.join(app.folders.root, 'sources', 'turned-large.jpg'), 1600, 1200, 7);
  await page.addThroughInput([turned]);
  await page.waitForRows(1);
  await captureOutputs();
  await page.compress();
  const shown = (await page.rows()).map((r) => parseOutputBadge(r.output));
  assert.deepEqual(shown.map((o) => [o.w, o.h]), [[1200, 1600]]);
  assert.deepEqual((await sameAsDrawingEachElement(shown)).map((c) => c.same), [true]);
});

// The box and its header and footer, in viewport pixels, with the body's scroll room.
async function dialogGeometry() {
  return app.runInPage(() => {
    const box = [...document.querySelectorAll('.notice-modal-content')].pop();
    const rect = (css) => {
      const { top, bottom, left, right } = box.querySelector(css)?.getBoundingClientRect() ?? box.getBoundingClientRect();
      return { top, bottom, left, right };
    };
    const body = box.querySelector('.notice-modal-body');
    return {
      viewport: { width: window.innerWidth, height: window.innerHeight },
      box: rect(':scope'),
      header: rect('.notice-modal-header'),
      footer: rect('.notice-modal-footer'),
      bodyScrolls: body.scrollHeight > body.clientHeight,
    };
  });
}

function assertWithin(part, { width, height }, margin, what) {
  assert.ok(part.top >= margin && part.left >= margin && part.bottom <= height - margin && part.right <= width - margin,
    `${what} ${JSON.stringify(part)} in ${width} × ${height}`);
}

// A real click in the middle of the button, where it lies in the window.
async function clickAtButton(text) {
  const { x, y } = await app.runInPage((label) => {
    const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === label);
    const r = button.getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
  }, text);
  await app.driver.actions().move({ x, y, origin: 'viewport' }).click().perform();
}

async function resizeMainWindow(width, height) {
  const [main] = await windowsNamed(session, 'Kelvadra');
  await session.xdotool('windowsize', '--sync', main, String(width), String(height));
  await waitFor(async () => {
    const inner = await app.runInPage(() => [window.innerWidth, window.innerHeight]);
    return inner[0] === width && inner[1] === height;
  }, { what: `a ${width} × ${height} page` });
}

test('in a 1000 × 700 window the prompt for 40 names fits and overwriting replaces the same files', async () => {
  await clearList();
  const root = path.join(app.folders.root, 'many');
  await mkdir(root, { recursive: true });
  const one = await makePhoto(path.join(root, 'one.jpg'), 64, 48, 3);
  const files = [];
  for (let i = 1; i <= 38; i += 1) files.push(path.join(root, `p${String(i).padStart(2, '0')}.jpg`));
  // Two sources of one name, in two folders.
  files.push(path.join(root, 'dupA', 'same.jpg'), path.join(root, 'dupB', 'same.jpg'));
  for (const file of files) {
    await mkdir(path.dirname(file), { recursive: true });
    await writeFile(file, await readFile(one));
  }
  const names = [...files.slice(0, 38).map((f) => `${path.basename(f, '.jpg')}_Kelvadra.jpg`), 'same_Kelvadra.jpg', 'same_Kelvadra(1).jpg'];

  await page.addThroughInput(files);
  await page.waitForRows(40);
  await page.compress();
  await page.click('导出压缩结果');
  await page.waitForDialog('导出成功');
  await page.closeNotice();

  await resizeMainWindow(1000, 700);
  try {
    for (const name of names.slice(-2)) await writeFile(path.join(picked, name), 'old bytes');
    await page.click('导出压缩结果');
    const prompt = await page.waitForDialog('发现重名文件');
    assert.equal(prompt.body, `以下文件已存在：\n${names.join('\n')}\n\n请选择处理方式：`);
    const geometry = await dialogGeometry();
    for (const part of ['box', 'header', 'footer']) assertWithin(geometry[part], geometry.viewport, 20, part);
    assert.equal(geometry.bodyScrolls, true);

    await clickAtButton('覆盖');
    const notice = await page.waitForDialog('导出成功');
    assert.equal(notice.body, `导出成功：已保存 40 张图片。\n保存文件夹：${picked}`);
    await page.closeNotice();
    assert.equal(await page.savedLine(), `已保存：${path.join(picked, 'same_Kelvadra(1).jpg')}`);
    for (const name of names.slice(-2)) assert.equal((await imageInfo(path.join(picked, name))).format, 'JPEG');
    await assert.rejects(stat(path.join(picked, 'same_Kelvadra(2).jpg')));
  } finally {
    await resizeMainWindow(1200, 800);
  }
});
