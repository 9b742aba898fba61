import { expect, it, vi } from 'vitest';
import { inPageTurn } from './lib/compression/pageTurns.js';

vi.mock('react-dom/client', () => ({ createRoot: () => ({ render: () => {} }) }));
vi.mock('./App.jsx', () => ({ default: () => null }));

it('makes the run give way to every press from start-up on', async () => {
  document.body.innerHTML = '<div id="root"></div>';
  await import('./main.jsx');
  window.dispatchEvent(new Event('pointerdown'));
  let ran = false;
  const turn = inPageTurn(() => (ran = true));
  await new Promise((resolve) => setTimeout(resolve, 20));
  expect(ran).toBe(false);
  await turn;
  expect(ran).toBe(true);
});
