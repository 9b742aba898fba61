import { beforeEach, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { useRef } from 'react';
import { trackObjectUrls } from '../test/fakePlatform.js';

vi.mock('../lib/compression/compression.js', () => ({
  compressItem: async (item) => ({ blob: new Blob([item.id]), w: 1, h: 1, extension: '.jpg' }),
}));
const { useCompression } = await import('./useCompression.js');

let liveUrls;
beforeEach(() => {
  liveUrls = trackObjectUrls();
});

function useCompressedList(items) {
  const listRef = useRef(items);
  const updateList = (change) => {
    listRef.current = change(listRef.current);
  };
  return { listRef, ...useCompression({ listRef, updateList, settings: {} }) };
}

const sourceItem = (id) => ({ id, orig: { url: `blob:source/${id}` } });
const outputUrls = (list) => list.map((item) => item.out?.url);

it('releases the output URLs that a later run replaces, and only those', async () => {
  const { result } = renderHook(() => useCompressedList([sourceItem('a'), sourceItem('b')]));
  await act(() => result.current.startCompression());
  const first = outputUrls(result.current.listRef.current);
  expect(liveUrls).toEqual(new Set(first));

  result.current.listRef.current = [...result.current.listRef.current, sourceItem('c')];
  await act(() => result.current.startCompression());
  const second = outputUrls(result.current.listRef.current);
  expect(second.every((url) => !first.includes(url))).toBe(true);
  expect(liveUrls).toEqual(new Set(second));
});
