import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, fireEvent, render } from '@testing-library/react';
import SettingsPanel from './SettingsPanel.jsx';
import { useSettings } from '../hooks/useSettings.js';

let stored;
function Panel() {
  const { settings, update } = useSettings();
  stored = settings;
  return <SettingsPanel settings={settings} update={update} onChooseFolder={() => {}} />;
}
afterEach(cleanup);

function targetField() {
  const { container } = render(<Panel />);
  return container.querySelector('.unit-input-container input');
}

// The largest-width (0) or largest-height (1) field, with the size limit ticked.
function sizeField(index) {
  const { container } = render(<Panel />);
  fireEvent.click(container.querySelector('#limitPixel'));
  return container.querySelectorAll('.size-limits input')[index];
}

// Keys as a user presses them: each edits the text the field shows, and after
// "SelectAll" the next key replaces the whole text. Answers, after each edit, the
// text shown and the value stored (`read` picks it from the settings).
function press(field, keys, read = (settings) => settings.targetKb) {
  let selected = false;
  const seen = [];
  for (const key of keys) {
    if (key === 'SelectAll') {
      selected = true;
      continue;
    }
    const before = selected ? '' : field.value;
    selected = false;
    fireEvent.change(field, { target: { value: key === 'Backspace' ? before.slice(0, -1) : before + key } });
    seen.push([field.value, read(stored)]);
  }
  return seen;
}

describe('target size field', () => {
  // While focused the field shows what is typed and stores the rule's value at once.
  it.each([
    [['SelectAll', '2', '0', '0'], [['2', 10], ['20', 20], ['200', 200]], '200'],
    [['SelectAll', 'Backspace', '2', '0', '0'], [['', 10], ['2', 10], ['20', 20], ['200', 200]], '200'],
    [['SelectAll', '5', '0'], [['5', 10], ['50', 50]], '50'],
    [['Backspace', 'Backspace'], [['30', 30], ['3', 10]], '10'],
    [['SelectAll', 'Backspace'], [['', 10]], '10'],
  ])('typing %j shows and stores %j, and %s once it loses focus', (keys, seen, shownAfter) => {
    const field = targetField();
    field.focus();
    expect(press(field, keys)).toEqual(seen);
    fireEvent.blur(field);
    expect(field.value).toBe(shownAfter);
    expect(stored.targetKb).toBe(Number(shownAfter));
  });

  it.each([
    ['0300', 300],
    ['300.0', 300],
    ['0012', 12],
    ['5', 10],
    ['0', 10],
    ['-20', 10],
    ['12.9', 12],
    ['1e3', 10],
    ['25000', 25000],
  ])('typing %s stores %i and shows it on blur', (typed, value) => {
    const field = targetField();
    fireEvent.change(field, { target: { value: typed } });
    expect([field.value, stored.targetKb]).toEqual([typed, value]);
    fireEvent.blur(field);
    expect(field.value).toBe(String(value));
  });

  it('shows the stored value on Enter and the typed text again on the next key', () => {
    const field = targetField();
    press(field, ['SelectAll', '5']);
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(field.value).toBe('10');
    expect(press(field, ['0'])).toEqual([['100', 100]]);
  });
});

describe('size limit fields', () => {
  const FIELDS = {
    width: [0, (settings) => settings.maxWidthText],
    height: [1, (settings) => settings.maxHeightText],
  };

  // While focused the field shows what is typed; an emptied field stores its default.
  it.each([
    ['width', ['SelectAll', 'Backspace', '1', '2', '8', '0'],
      [['', '1920'], ['1', '1'], ['12', '12'], ['128', '128'], ['1280', '1280']], '1280'],
    ['width', ['Backspace', 'Backspace', 'Backspace', 'Backspace', '8', '0', '0'],
      [['192', '192'], ['19', '19'], ['1', '1'], ['', '1920'], ['8', '8'], ['80', '80'], ['800', '800']], '800'],
    ['width', ['SelectAll', 'Backspace'], [['', '1920']], '1920'],
    ['height', ['SelectAll', 'Backspace', '7', '2', '0'], [['', '1080'], ['7', '7'], ['72', '72'], ['720', '720']], '720'],
    ['height', ['SelectAll', 'Backspace'], [['', '1080']], '1080'],
  ])('%s: typing %j shows and stores %j, and %s once it loses focus', (name, keys, seen, shownAfter) => {
    const [index, read] = FIELDS[name];
    const field = sizeField(index);
    field.focus();
    expect(press(field, keys, read)).toEqual(seen);
    fireEvent.blur(field);
    expect(field.value).toBe(shownAfter);
    expect(read(stored)).toBe(shownAfter);
  });

  it.each([
    ['width', '1.5', '15'],
    ['width', '0', '0'],
    ['width', '064', '064'],
    ['height', '1.5', '15'],
    ['height', '', '1080'],
  ])('%s: typing "%s" stores "%s" and shows it on blur', (name, typed, value) => {
    const [index, read] = FIELDS[name];
    const field = sizeField(index);
    fireEvent.change(field, { target: { value: typed } });
    expect([field.value, read(stored)]).toEqual([typed, value]);
    fireEvent.blur(field);
    expect(field.value).toBe(value);
  });

  it('shows the stored text on Enter and keeps it when the limit is unticked and ticked again', () => {
    const field = sizeField(0);
    press(field, ['SelectAll', 'Backspace'], FIELDS.width[1]);
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(field.value).toBe('1920');
    press(field, ['SelectAll', '6', '4', '0'], FIELDS.width[1]);
    const box = document.querySelector('#limitPixel');
    fireEvent.click(box);
    fireEvent.click(box);
    expect(document.querySelector('.size-limits input').value).toBe('640');
  });
});
