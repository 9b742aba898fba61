import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { inPageTurn } from '../lib/compression/pageTurns.js';

// Making list items waits until the test lets it finish.
const making = vi.hoisted(() => ({ finish: [] }));
const heldItem = (file) => new Promise((resolve) => making.finish.push(() => resolve({ id: file.name, file, orig: { url: 'blob:x' } })));
vi.mock('../lib/imageItem.js', async (original) => ({
  ...(await original()),
  makeListItem: heldItem,
  completeListItem: heldItem,
}));
vi.mock('../lib/compression/decodeImage.js', () => ({ decodeImage: async () => ({ naturalWidth: 1, naturalHeight: 1 }) }));
vi.mock('../native/core.js', () => ({ isDesktopApp: () => true }));
vi.mock('../lib/nativeServices.js', () => ({
  loadFs: async () => ({ readFile: async () => new Uint8Array([1]) }),
  loadPath: async () => ({ basename: async (p) => p.split('/').pop() }),
  loadWebview: async () => ({ onDragDropEvent: async () => () => {} }),
}));
const { useImageList } = await import('./useImageList.js');
const { useNativeDrop } = await import('./useNativeDrop.js');

const tasksPass = () => new Promise((resolve) => setTimeout(resolve, 10));
const photo = (name) => new File(['x'], name, { type: 'image/jpeg' });

// A run's turn queued while photos are being added is taken only once they are listed.
async function turnWaitsFor(add) {
  making.finish = [];
  const order = [];
  let added;
  await act(async () => {
    added = add();
    await tasksPass();
  });
  const turn = inPageTurn(() => order.push('turn'));
  await tasksPass();
  order.push('listed');
  await act(async () => {
    making.finish.splice(0).forEach((finish) => finish());
    await added;
  });
  await turn;
  return order;
}

afterEach(() => {
  making.finish.forEach((finish) => finish());
});

describe('adding photos during a run', () => {
  it.each([
    ['a pick', () => {
      const { result } = renderHook(() => useImageList({ onCleared: () => {} }));
      return () => result.current.addFiles([photo('a.jpg'), photo('b.jpg')]);
    }],
    ['a drop', () => {
      const { result } = renderHook(() => useNativeDrop({ appendItems: () => {}, setDragActive: () => {} }));
      return () => result.current(['/p/a.jpg']);
    }],
  ])('%s holds the run\'s turns until its photos are listed', async (_, setUp) => {
    expect(await turnWaitsFor(setUp())).toEqual(['listed', 'turn']);
  });
});
