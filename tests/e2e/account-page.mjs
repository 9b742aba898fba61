// Driving the account panel of the real page through WebDriver.
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { waitFor } from './harness/index.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const { By } = createRequire(path.join(repo, 'web', 'package.json'))('selenium-webdriver');

const buttonNamed = (text) => By.xpath(`//button[normalize-space(.)='${text}']`);

export async function clickButton(app, text) {
  await (await app.driver.findElement(buttonNamed(text))).click();
}

export async function hasButton(app, text) {
  return (await app.driver.findElements(buttonNamed(text))).length > 0;
}

export async function typeInto(app, placeholder, text) {
  const field = await app.driver.findElement(By.css(`input[placeholder='${placeholder}']`));
  await field.clear();
  await field.sendKeys(text);
}

// The status line: the last footer row, unless that is the saved line.
export function statusText(app) {
  return app.runInPage(() => {
    const rows = document.querySelectorAll('.app > footer.footer');
    if (rows.length < 2) return '';
    const text = rows[rows.length - 1].textContent;
    return text.startsWith('已保存：') ? '' : text;
  });
}

export async function waitForStatus(app, expected, { timeout = 20000 } = {}) {
  let last = '';
  await waitFor(async () => (last = await statusText(app)) === expected, {
    timeout,
    what: `the status line "${expected}" (last seen "${last}")`,
  }).catch((error) => {
    throw new Error(`${error.message}; the status line reads "${last}"`);
  });
}

// The header's account control: the chip's name, or null while signed out.
export function chipName(app) {
  return app.runInPage(() => document.querySelector('.header-actions .user-chip')?.textContent ?? null);
}

export function modalTitle(app) {
  return app.runInPage(() => document.querySelector('.notice-modal-header')?.textContent ?? null);
}

export function storedAccount(app) {
  return app.runInPage(() => window.localStorage.getItem('kelvadra_app_account'));
}

export async function waitForButton(app, text) {
  await waitFor(() => hasButton(app, text), { what: `the button "${text}"` });
}
