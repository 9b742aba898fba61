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

describe('target size field', () => {
  // Texts that equal the stored number loosely ("0300" == 300) must be replaced too.
  it.each([
    ['0300', 300],
    ['300.0', 300],
    ['0012', 12],
    ['25000', 25000],
    ['5', 10],
  ])('typing %s stores %i and shows it', (typed, value) => {
    const { container } = render(<Panel />);
    const field = container.querySelector('.unit-input-container input');
    fireEvent.change(field, { target: { value: typed } });
    expect(stored.targetKb).toBe(value);
    expect(field.value).toBe(String(value));
  });
});
