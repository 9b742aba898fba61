import { afterEach, describe, expect, it, vi } from 'vitest';
import { trackObjectUrls } from '../test/fakePlatform.js';

const decoded = vi.hoisted(() => ({ image: null }));
vi.mock('./compression/decodeImage.js', () => ({ decodeImage: async () => decoded.image }));

const { makeListItem, releaseItemUrls } = await import('./imageItem.js');
const { thumbnailCrop } = await import('./compression/thumbnail.js');
const { thumbnailEncoder } = await import('./compression/thumbnailEncoder.js');

// A loaded image element: without its source it has no size any more, as in the web view.
function decodedPhoto(w, h) {
  const image = Object.assign(document.createElement('img'), { decode: async () => {} });
  Object.defineProperties(image, {
    naturalWidth: { get: () => (image.hasAttribute('src') ? w : 0) },
    naturalHeight: { get: () => (image.hasAttribute('src') ? h : 0) },
  });
  image.setAttribute('src', 'blob:decoded');
  return image;
}

// Canvases that record their draws and give a PNG of one byte a pixel.
function recordingCanvases() {
  const drawn = [];
  const create = document.createElement.bind(document);
  vi.spyOn(document, 'createElement').mockImplementation((tag) => {
    if (tag !== 'canvas') return create(tag);
    const canvas = { width: 0, height: 0 };
    canvas.getContext = () => ({ drawImage: (source, ...rect) => drawn.push({ source, rect }) });
    canvas.toBlob = (callback, type) => callback(new Blob([new Uint8Array(canvas.width * canvas.height)], { type }));
    return canvas;
  });
  return drawn;
}

afterEach(() => vi.restoreAllMocks());

describe('the row thumbnail', () => {
  it.each([
    [4000, 3000, { x: 500, y: 0, square: 3000, side: 124 }],
    [3000, 4001, { x: 0, y: 500.5, square: 3000, side: 124 }],
    [100, 80, { x: 10, y: 0, square: 80, side: 80 }],
    [1, 5000, { x: 0, y: 2499.5, square: 1, side: 1 }],
  ])('of a %i×%i image is the centred square %j, never enlarged', (w, h, crop) => {
    expect(thumbnailCrop(w, h)).toEqual(crop);
  });

  it('is a small image of its own, made from the decoded element; the preview keeps the file', async () => {
    const live = trackObjectUrls();
    const image = decodedPhoto(4000, 3000);
    decoded.image = image;
    const drawn = recordingCanvases();
    const file = new File(['x'], 'photo.jpg', { type: 'image/jpeg' });
    const item = await makeListItem(file);
    expect(drawn).toEqual([{ source: image, rect: [500, 0, 3000, 3000, 0, 0, 124, 124] }]);
    expect(item.orig).toMatchObject({ w: 4000, h: 3000 });
    expect(item.thumbUrl).not.toBe(item.orig.url);
    expect(URL.createObjectURL).toHaveBeenCalledWith(file);
    const thumbnail = URL.createObjectURL.mock.calls.map(([blob]) => blob).find((blob) => blob !== file);
    expect([thumbnail.type, thumbnail.size]).toEqual(['image/png', 124 * 124]);
    expect(image.hasAttribute('src')).toBe(false);
    releaseItemUrls(item);
    expect(live.size).toBe(0);
  });
});

describe('the row thumbnail where workers can serialise it', () => {
  // Offscreen canvases that record their draws and hand their pixels over as a bitmap.
  function offscreenCanvases() {
    const drawn = [];
    vi.stubGlobal('Worker', class {});
    vi.stubGlobal('OffscreenCanvas', class {
      constructor(width, height) {
        Object.assign(this, { width, height });
      }

      getContext() {
        return { drawImage: (source, ...rect) => drawn.push({ source, rect }) };
      }

      transferToImageBitmap() {
        return { bitmap: `${this.width}×${this.height}` };
      }
    });
    return drawn;
  }
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    { name: 'is drawn on the page and serialised in the worker', fromWorker: 'worker png', pageDraws: 0 },
    { name: 'is null when the worker\'s canvas yields none', fromWorker: null, pageDraws: 0 },
    { name: 'is serialised on the page when the worker could not do it', fromWorker: undefined, pageDraws: 1 },
  ])('$name', async ({ fromWorker, pageDraws }) => {
    trackObjectUrls();
    const image = decodedPhoto(4000, 3000);
    decoded.image = image;
    const drawnOffscreen = offscreenCanvases();
    const drawnOnPage = recordingCanvases();
    const workerPng = fromWorker && new Blob([fromWorker], { type: 'image/png' });
    const encode = vi.spyOn(thumbnailEncoder, 'encode').mockResolvedValue(fromWorker === undefined ? undefined : workerPng);
    const item = await makeListItem(new File(['x'], 'photo.jpg', { type: 'image/jpeg' }));
    expect(drawnOffscreen).toEqual([{ source: image, rect: [500, 0, 3000, 3000, 0, 0, 124, 124] }]);
    expect(encode).toHaveBeenCalledWith({ bitmap: '124×124' });
    expect(drawnOnPage).toHaveLength(pageDraws);
    const thumbnail = URL.createObjectURL.mock.calls.map(([blob]) => blob).find((blob) => !(blob instanceof File));
    if (fromWorker === null) expect(item.thumbUrl).toBeNull();
    else if (pageDraws) expect([thumbnail.type, thumbnail.size]).toEqual(['image/png', 124 * 124]);
    else expect(thumbnail).toBe(workerPng);
    expect(image.hasAttribute('src')).toBe(false);
  });
});
