import { expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { useRef } from 'react';
import { trackObjectUrls } from '../test/fakePlatform.js';

const limiter = vi.hoisted(() => ({ calls: [] }));
vi.mock('../lib/compression/runLimited.js', () => ({
  runLimited: async (items, limit, work, options) => {
    limiter.calls.push({ items, limit, options });
    return Promise.all(items.map((item) => work(item)));
  },
}));
vi.mock('../lib/compression/compression.js', () => ({
  compressItem: async () => ({ blob: new Blob(['x']), w: 1, h: 1, extension: '.jpg' }),
}));
const { useCompression } = await import('./useCompression.js');
const { PIXELS_AT_WORK } = await import('../lib/compression/encodingMode.js');

it('hands the run its items at work and the pixel budget that keeps them within memory', async () => {
  trackObjectUrls();
  const alerts = vi.spyOn(window, 'alert').mockImplementation(() => {});
  const items = [{ id: 'a', orig: { w: 4000, h: 3000 } }, { id: 'b', orig: { w: 300, h: 200 } }];
  const { result } = renderHook(() => {
    const listRef = useRef(items);
    return useCompression({ listRef, updateList: (change) => (listRef.current = change(listRef.current)), settings: {} });
  });
  await act(() => result.current.startCompression());
  expect(limiter.calls).toHaveLength(1);
  const [{ options }] = limiter.calls;
  expect(options.budget).toBe(PIXELS_AT_WORK);
  expect(items.map(options.weigh)).toEqual([12_000_000, 60_000]);
  expect(alerts).not.toHaveBeenCalled();
});
