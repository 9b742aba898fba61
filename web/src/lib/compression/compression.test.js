import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  compressItem,
  formatForItem,
  limitedSize,
  qualityForLevel,
  searchBox,
  searchTargetSize,
} from './compression.js';

const decoded = vi.hoisted(() => ({ image: null }));
vi.mock('./decodeImage.js', () => ({ decodeImage: async () => decoded.image }));

const limit = (w, h) => ({ limitSize: true, maxWidthText: String(w), maxHeightText: String(h) });

describe('qualityForLevel and formatForItem', () => {
  it.each([
    ['best', 0.92],
    ['high', 0.85],
    ['medium', 0.75],
    ['low', 0.6],
    ['other', 0.6],
  ])('%s is %f', (level, quality) => expect(qualityForLevel(level)).toBe(quality));

  it.each([
    ['Photo.PNG', 'origin', 'png'],
    ['photo.png.jpg', 'origin', 'jpg'],
    ['photo.gif', 'origin', 'jpg'],
    ['photo.png', 'jpg', 'jpg'],
    ['photo.jpg', 'png', 'png'],
  ])('%s with %s encodes as %s', (name, setting, format) => {
    expect(formatForItem({ name }, setting)).toBe(format);
  });
});

describe('limitedSize and the search box', () => {
  it.each([
    [4000, 3000, { limitSize: false }, { w: 4000, h: 3000 }],
    [800, 600, limit(1920, 1080), { w: 800, h: 600 }],
    [4000, 3000, limit(1920, 1080), { w: 1440, h: 1080 }],
    [333, 1000, limit(100, 100), { w: 33, h: 100 }],
    [500, 400, limit(0, 1080), { w: 1, h: 1 }],
    [500, 400, limit('064', 1080), { w: 64, h: 51 }],
    [3, 1000, limit(100, 100), { w: 1, h: 100 }],
  ])('%i×%i under %j is %j', (w0, h0, settings, expected) => {
    expect(limitedSize(w0, h0, settings)).toEqual(expected);
  });

  it('fits the limited size to the natural ratio once more', () => {
    const limited = limitedSize(333, 1000, limit(100, 100));
    expect(searchBox(333, 1000, limited)).toEqual({ w: 33, h: 99 });
    expect(searchBox(333, 1000, null)).toEqual({ w: 333, h: 1000 });
  });
});

// A fake encoder: the byte count is given by a function of the candidate.
function fakeEncoder(sizeOf) {
  const calls = [];
  const encode = async (image, format, quality, w, h) => {
    calls.push({ format, quality, w, h });
    const size = sizeOf({ quality, w, h });
    return size === null ? null : { size };
  };
  return { calls, encode };
}

const photo = {};
const photoSize = { w: 1000, h: 500 };

describe('searchTargetSize', () => {
  it('tries every quality at every scale, from 1 down to 0.30000000000000016', async () => {
    const { calls, encode } = fakeEncoder(() => 10 * 1024 * 1024);
    const result = await searchTargetSize(photo, photoSize, 'jpg', 300, null, encode);
    expect(calls).toHaveLength(8 * 6 + 1);
    expect([...new Set(calls.slice(0, 48).map((c) => c.w))]).toEqual([1000, 900, 800, 700, 600, 500, 400, 300]);
    expect(calls.slice(0, 6).map((c) => c.quality)).toEqual([0.92, 0.85, 0.75, 0.65, 0.55, 0.45]);
    expect(calls[48]).toEqual({ format: 'jpg', quality: 0.6, w: 1000, h: 500 });
    expect(result).toMatchObject({ w: 1000, h: 500, blob: { size: 10 * 1024 * 1024 } });
  });

  it('takes the first fit: the largest size, then the best quality there', async () => {
    const { calls, encode } = fakeEncoder(({ quality, w }) => (w <= 800 && quality <= 0.75 ? 100 : 1e9));
    const result = await searchTargetSize(photo, photoSize, 'jpg', 300, null, encode);
    expect(result).toMatchObject({ w: 800, h: 400 });
    expect(calls.at(-1)).toMatchObject({ quality: 0.75, w: 800 });
    expect(calls).toHaveLength(6 + 6 + 3);
  });

  it.each([
    [300 * 1024, 1],
    [300 * 1024 + 1, 49],
  ])('a candidate of %i bytes against 300 KB costs %i encodings', async (bytes, count) => {
    const { calls, encode } = fakeEncoder(() => bytes);
    await searchTargetSize(photo, photoSize, 'jpg', 300, null, encode);
    expect(calls).toHaveLength(count);
  });

  it('PNG tries each scale once without a quality and falls back at the box size', async () => {
    const { calls, encode } = fakeEncoder(() => 1e9);
    const limited = limitedSize(333, 1000, limit(100, 100));
    const result = await searchTargetSize({}, { w: 333, h: 1000 }, 'png', 10, limited, encode);
    expect(calls).toHaveLength(9);
    expect(calls.every((c) => c.quality === undefined)).toBe(true);
    expect(calls[0]).toMatchObject({ w: 33, h: 99 });
    expect(result).toMatchObject({ w: 33, h: 99 });
  });

  it.each([
    ['the first candidate', ({ w }) => (w === 1000 ? null : 10), 1],
    ['a candidate after others that did not fit', ({ w, quality }) => (w === 900 && quality === 0.75 ? null : 1e9), 9],
    ['the fallback', ({ quality }) => (quality === 0.6 ? null : 1e9), 49],
  ])('fails at once when %s yields no image', async (_, sizeOf, count) => {
    const { calls, encode } = fakeEncoder(sizeOf);
    await expect(searchTargetSize(photo, photoSize, 'jpg', 300, null, encode)).rejects.toThrow('图片编码失败');
    expect(calls).toHaveLength(count);
  });
});

// Canvases that record what is drawn on them; toBlob gives `bytes` bytes.
function recordingCanvases(bytes) {
  const drawn = [];
  const create = document.createElement.bind(document);
  vi.spyOn(document, 'createElement').mockImplementation((tag) => {
    if (tag !== 'canvas') return create(tag);
    const canvas = { width: 0, height: 0 };
    canvas.getContext = () => ({
      fillRect: () => {},
      drawImage: (source, x, y, w, h) => drawn.push({ source, x, y, w, h, canvas: [canvas.width, canvas.height] }),
    });
    canvas.toBlob = (callback, type) => setTimeout(() => callback(new Blob([new Uint8Array(bytes)], { type })), 0);
    return canvas;
  });
  return drawn;
}

describe('compressItem', () => {
  afterEach(() => {
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });

  it.each([
    ['the manual mode', { smartMode: false, qualityLevel: 'high', limitSize: true, maxWidthText: '100', maxHeightText: '100' }, 1],
    ['the search', { smartMode: true, targetKb: 1, limitSize: true, maxWidthText: '100', maxHeightText: '100' }, 49],
  ])('draws the decoded image element itself for every candidate in %s', async (_, settings, count) => {
    // The web view has createImageBitmap; drawing a bitmap made from the element gives
    // other pixels at strong reductions.
    vi.stubGlobal('createImageBitmap', vi.fn(async () => ({ bitmap: true, close: () => {} })));
    const element = Object.assign(document.createElement('img'), { decode: async () => {} });
    Object.defineProperties(element, { naturalWidth: { value: 333 }, naturalHeight: { value: 1000 } });
    element.setAttribute('src', 'blob:decoded');
    decoded.image = element;
    const drawn = recordingCanvases(2000);
    const item = { file: new File(['x'], 'tall.jpg', { type: 'image/jpeg' }) };
    const result = await compressItem(item, { outputFormat: 'jpg', ...settings });
    expect(drawn).toHaveLength(count);
    expect(drawn.every((d) => d.source === element && d.x === 0 && d.y === 0)).toBe(true);
    expect(drawn.every((d) => d.w === d.canvas[0] && d.h === d.canvas[1])).toBe(true);
    expect(drawn[0]).toMatchObject({ w: 33, h: settings.smartMode ? 99 : 100 });
    expect(result).toMatchObject({ w: 33, h: settings.smartMode ? 99 : 100 });
    // The element is let go with the item.
    expect(element.hasAttribute('src')).toBe(false);
  });
});
