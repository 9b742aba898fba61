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

// Keys as a user presses them: each edits the text the field shows, and after
// "SelectAll" the next key replaces the whole text. Answers, after each edit, the
// text shown and the value stored.
function press(field, keys) {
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
    seen.push([field.value, stored.targetKb]);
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
