// The settings panel's number fields under real keys in the real window: the size
// limits keep the text being typed while a run uses the stored limit, and the target
// field's arrow keys step within its bounds.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { startSession } from './harness/index.mjs';
import { PagePilot, parseOutputBadge } from './page-app.mjs';
import { makePhoto } from './page-fixtures.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', '..', 'web', 'package.json'));
const { By, Key } = require('selenium-webdriver');

const TARGET = '.unit-input-container input';
const WIDTH = '.size-limits .row:nth-child(1) input';
const HEIGHT = '.size-limits .row:nth-child(2) input';
const SELECT_ALL = Key.chord(Key.CONTROL, 'a');

let session;
let app;
let page;
let photo; // 1600×1200

before(async () => {
  session = await startSession();
  app = await session.launch();
  page = new PagePilot(app);
  photo = await makePhoto(path.join(app.folders.root, 'photo.jpg'), 1600, 1200, 3);
});

after(async () => {
  await session?.close();
});

// Clicks into the field and sends each group of keys in a request of its own (the
// driver loses keys sent after a chord in the same request); answers the field's
// text after each group.
async function press(selector, groups) {
  const field = await app.driver.findElement(By.css(selector));
  await field.click();
  const shown = [];
  for (const keys of groups) {
    await field.sendKeys(...keys);
    shown.push(await page.fieldValue(selector));
  }
  return shown;
}

async function leave(selector) {
  await (await app.driver.findElement(By.css(selector))).sendKeys(Key.TAB);
  return page.fieldValue(selector);
}

async function outputSize() {
  await page.compress();
  const [row] = await page.rows();
  const { w, h } = parseOutputBadge(row.output);
  return [w, h];
}

test('the size limits show the text being typed, a run uses the stored limit, leaving shows it', async () => {
  await page.addThroughInput([photo]);
  await page.waitForRows(1);
  await page.clickText('手动压缩');
  await page.clickText('限制最大尺寸');
  const backspaces = (n) => Array(n).fill(Key.BACK_SPACE);
  for (const [field, groups, shownWhileTyping, size, shownAfter] of [
    [WIDTH, [[SELECT_ALL], [Key.BACK_SPACE], ['1280']], ['1920', '', '1280'], [1280, 960], '1280'],
    [WIDTH, [[Key.END], backspaces(4), ['800']], ['1280', '', '800'], [800, 600], '800'],
    [WIDTH, [[SELECT_ALL], [Key.BACK_SPACE]], ['800', ''], [1440, 1080], '1920'],
    [HEIGHT, [[SELECT_ALL], [Key.BACK_SPACE], ['600']], ['1080', '', '600'], [800, 600], '600'],
    [WIDTH, [[SELECT_ALL], ['1.5']], ['1920', '1.5'], [15, 11], '15'],
  ]) {
    const what = `${field} after ${JSON.stringify(shownWhileTyping)}`;
    assert.deepEqual(await press(field, groups), shownWhileTyping, what);
    // Starting the run takes the focus away: the limit it uses was stored while typing.
    assert.deepEqual(await outputSize(), size, what);
    assert.equal(await page.fieldValue(field), shownAfter, what);
    assert.equal(await leave(field), shownAfter, what);
  }
});

// The field's min and max bound its arrow stepping only; typed values are not bounded.
test("the target field's arrow keys step between 10 and 10000", async () => {
  await page.clickText('智能压缩');
  for (const [what, groups, shown, shownAfter] of [
    ['9999, up, up', [[SELECT_ALL], ['9999'], [Key.ARROW_UP], [Key.ARROW_UP]], ['300', '9999', '10000', '10000'], '10000'],
    ['11, down, down', [[SELECT_ALL], ['11'], [Key.ARROW_DOWN], [Key.ARROW_DOWN]], ['10000', '11', '10', '10'], '10'],
    ['25000, down', [[SELECT_ALL], ['25000'], [Key.ARROW_DOWN]], ['10', '25000', '10000'], '10000'],
    ['25000, up', [[SELECT_ALL], ['25000'], [Key.ARROW_UP]], ['10000', '25000', '25000'], '25000'],
  ]) {
    assert.deepEqual(await press(TARGET, groups), shown, what);
    assert.equal(await leave(TARGET), shownAfter, what);
  }
});
