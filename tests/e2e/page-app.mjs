// Driving the page of the real program: its buttons, fields, rows and modals.
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { waitFor } from './harness/index.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', '..', 'web', 'package.json'));
const { By, Key } = require('selenium-webdriver');

export class PagePilot {
  constructor(app) {
    this.app = app;
    this.driver = app.driver;
  }

  button(text) {
    return this.driver.findElement(By.xpath(`//button[normalize-space()='${text}']`));
  }

  async click(text) {
    await (await this.button(text)).click();
  }

  // Clicks the element whose own text is `text` (a mode title, a label).
  async clickText(text) {
    await (await this.driver.findElement(By.xpath(`//*[normalize-space(text())='${text}']`))).click();
  }

  async waitForButton(text, { timeout = 120000 } = {}) {
    return waitFor(async () => (await this.driver.findElements(By.xpath(`//button[normalize-space()='${text}']`))).length > 0,
      { timeout, what: `the button ${text}` });
  }

  // Picks files through the hidden file input, as the picker would hand them over.
  // The driver adds to the input's earlier selection, so that is emptied first.
  async addThroughInput(files) {
    await this.app.runInPage(() => {
      document.querySelector('input.hidden-file').value = '';
    });
    const input = await this.driver.findElement(By.css('input.hidden-file'));
    await input.sendKeys(files.join('\n'));
  }

  async rows() {
    return this.app.runInPage(() => [...document.querySelectorAll('.file-item')].map((row) => {
      const [source, output] = [...row.querySelectorAll('.badge')].map((b) => b.textContent);
      return { name: row.querySelector('.file-name').textContent, source, output };
    }));
  }

  async waitForRows(count) {
    return waitFor(async () => {
      const rows = await this.rows();
      return rows.length === count && rows;
    }, { what: `${count} rows` });
  }

  // Sets a React-controlled field the way typing does: the value, then an input event.
  async setField(selector, value) {
    await this.app.runInPage((css, text) => {
      const field = document.querySelector(css);
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, text);
      field.dispatchEvent(new Event('input', { bubbles: true }));
    }, selector, value);
  }

  // Real keys into a field: a click puts the focus in it, Ctrl+A selects its text, the
  // text is typed over it, and Tab takes the focus away unless `leave` is false.
  // Answers the field's text before it was left.
  async typeOver(selector, text, { leave = true } = {}) {
    const field = await this.driver.findElement(By.css(selector));
    await field.click();
    // Apart: the driver loses keys sent after a chord in the same request.
    await field.sendKeys(Key.chord(Key.CONTROL, 'a'));
    await field.sendKeys(text);
    const typed = await this.fieldValue(selector);
    if (leave) await field.sendKeys(Key.TAB);
    return typed;
  }

  async selectQuality(value) {
    await this.app.runInPage((v) => {
      const select = document.querySelector('select.select');
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, v);
      select.dispatchEvent(new Event('change', { bubbles: true }));
    }, value);
  }

  async compress({ timeout = 120000 } = {}) {
    await this.click('开始压缩');
    await this.waitForButton('处理中…', { timeout: 5000 }).catch(() => {});
    await this.waitForButton('开始压缩', { timeout });
  }

  // The open dialog modal: its title and its body's text.
  async dialog() {
    return this.app.runInPage(() => {
      const boxes = document.querySelectorAll('.notice-modal-content');
      const top = boxes[boxes.length - 1];
      if (!top) return null;
      return {
        title: top.querySelector('.notice-modal-header').textContent,
        body: top.querySelector('.notice-modal-body pre')?.textContent ?? '',
      };
    });
  }

  async waitForDialog(title) {
    return waitFor(async () => {
      const open = await this.dialog();
      return open && (!title || open.title === title) && open;
    }, { timeout: 60000, what: `the dialog ${title ?? ''}` });
  }

  async closeNotice() {
    await this.click('我知道了');
    await waitFor(async () => !(await this.dialog()), { what: 'the notice to close' });
  }

  // A real click on the dimmed overlay, beside the dialog box.
  async clickOverlay() {
    await this.driver.actions().move({ x: 5, y: 5, origin: 'viewport' }).click().perform();
  }

  // The mouse goes down on the top dialog's text and comes up on the dimmed overlay.
  async pressInDialogReleaseOnOverlay() {
    const boxes = await this.driver.findElements(By.css('.notice-modal-body'));
    await this.driver.actions().move({ origin: boxes[boxes.length - 1] }).press()
      .move({ x: 5, y: 5, origin: 'viewport' }).release().perform();
  }

  async fieldValue(selector) {
    return this.app.runInPage((css) => document.querySelector(css).value, selector);
  }

  async savedLine() {
    return this.app.runInPage(() => {
      const badge = [...document.querySelectorAll('.footer .badge')].find((b) => b.textContent.startsWith('已保存：'));
      return badge ? badge.textContent : null;
    });
  }

  // Records the page's alert texts; the native message box still appears.
  async recordAlerts() {
    await this.app.runInPage(() => {
      window.__alerts = [];
      const original = window.alert;
      window.alert = (text) => {
        window.__alerts.push(String(text));
        return original.call(window, text);
      };
    });
  }

  async alerts() {
    return this.app.runInPage(() => window.__alerts);
  }
}

// Visible windows titled exactly `title` (the window search itself ignores case).
export async function windowsNamed(session, title) {
  const named = [];
  for (const id of await session.windowsTitled(title)) {
    if ((await session.xdotool('getwindowname', id).catch(() => '')) === title) named.push(id);
  }
  return named;
}

// Waits for a new message box of the program and closes it with Return.
export async function closeNewMessageBox(session, before) {
  const box = await waitFor(async () => (await windowsNamed(session, 'Kelvadra')).find((id) => !before.includes(id)),
    { what: 'the message box' });
  await session.xdotool('windowfocus', '--sync', box);
  await session.xdotool('key', 'Return');
  await waitFor(async () => !(await windowsNamed(session, 'Kelvadra')).includes(box), { what: 'the box to close' });
}

// "压缩后 640×480 • 37 KB" → { w: 640, h: 480, kb: 37 }
export function parseOutputBadge(text) {
  const match = /(\d+)×(\d+) • (\d+) KB/.exec(text);
  return match && { w: Number(match[1]), h: Number(match[2]), kb: Number(match[3]) };
}
