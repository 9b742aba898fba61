import { afterEach, describe, expect, it, vi } from 'vitest';
import { compressItem } from './compression.js';
import { startEncoding } from './encodingMode.js';
import { PIXELS_A_BAND } from './candidateBands.js';

const decoded = vi.hoisted(() => ({ image: null, count: 0 }));
vi.mock('./decodeImage.js', () => ({
  decodeImage: async () => {
    decoded.count += 1;
    return decoded.image;
  },
}));

// Workers that decode a file to `fileSize` (null: they cannot) and answer every encoding
// with `bytes` bytes, recording what they are sent.
function fakeWorkers(bytes, fileSize) {
  const sent = [];
  class FakeWorker {
    postMessage(message, transfer) {
      sent.push({ ...message, bands: message.bands?.map((band) => band.bitmap.size), transfer: transfer.length });
      const answer = message.file ? fileSize : new Blob([new Uint8Array(bytes)]);
      setTimeout(() => this.onmessage({ data: answer }), 0);
    }

    terminate() {
      sent.push('terminated');
    }
  }
  return { sent, FakeWorker };
}

// OffscreenCanvases of the page that record what is drawn on them.
function fakeOffscreen() {
  const drawn = [];
  class FakeOffscreenCanvas {
    constructor(width, height) {
      Object.assign(this, { width, height, shift: 0 });
    }

    getContext() {
      return {
        translate: (x, y) => (this.shift = y),
        fillRect: () => {},
        drawImage: (source, x, y, w, h) => drawn.push({ source, w, h, rows: this.height, shift: this.shift }),
      };
    }

    transferToImageBitmap() {
      return { size: `${this.width}×${this.height}`, close() {} };
    }
  }
  return { drawn, FakeOffscreenCanvas };
}

const plainJpeg = () => new File([new Uint8Array([0xff, 0xd8, 0xff, 0xda, 0, 2])], 'photo.jpg', { type: 'image/jpeg' });
const gif = () => new File(['GIF89a'], 'photo.gif', { type: 'image/gif' });
const search = { outputFormat: 'jpg', smartMode: true, targetKb: 300, limitSize: false };

async function compressWith(file, { fileSize, width = 1000, height = 500 }) {
  const { sent, FakeWorker } = fakeWorkers(400 * 1024, fileSize);
  const { drawn, FakeOffscreenCanvas } = fakeOffscreen();
  vi.stubGlobal('Worker', FakeWorker);
  vi.stubGlobal('OffscreenCanvas', FakeOffscreenCanvas);
  vi.stubGlobal('createImageBitmap', async () => ({}));
  vi.stubGlobal('navigator', { hardwareConcurrency: 8 });
  decoded.image = Object.assign(document.createElement('img'), { decode: async () => {} });
  Object.defineProperties(decoded.image, { naturalWidth: { value: width }, naturalHeight: { value: height } });
  decoded.image.setAttribute('src', 'blob:decoded');
  decoded.count = 0;
  const encoding = startEncoding();
  const encoder = await encoding.encoderForItem();
  const result = await compressItem({ file }, search, encoder);
  encoder.release();
  encoding.close();
  return { result, sent, drawn, encodings: sent.filter((m) => m.type) };
}

afterEach(() => {
  vi.unstubAllGlobals();
  delete globalThis.kelvadraSequentialEncoding;
});

describe('startEncoding', () => {
  it('has the worker decode a plain photo itself; the page draws nothing of it', async () => {
    const { result, sent, drawn, encodings } = await compressWith(plainJpeg(), { fileSize: { width: 1000, height: 500 } });
    expect(result).toMatchObject({ w: 1000, h: 500 });
    expect(decoded.count).toBe(0);
    expect(drawn).toEqual([]);
    expect(sent[0]).toMatchObject({ file: expect.any(File), transfer: 0 });
    expect(encodings).toHaveLength(49);
    expect(encodings.slice(0, 2)).toEqual([
      { width: 1000, height: 500, type: 'image/jpeg', quality: 0.92, fill: true, bands: undefined, transfer: 0 },
      { width: 1000, height: 500, type: 'image/jpeg', quality: 0.85, fill: true, bands: undefined, transfer: 0 },
    ]);
    expect(encodings[48]).toMatchObject({ width: 1000, height: 500, quality: 0.6 });
    expect(sent.at(-1)).toBe('terminated');
  });

  it.each([
    ['a file it would decode otherwise', gif(), { width: 1000, height: 500 }],
    ['a plain photo the worker cannot decode', plainJpeg(), null],
  ])('draws each candidate size of %s once from the element, in bands that go to the worker', async (_, file, fileSize) => {
    const [width, height] = [2000, 1000];
    const { result, drawn, encodings } = await compressWith(file, { fileSize, width, height });
    expect(result).toMatchObject({ w: 2000, h: 1000 });
    expect(decoded.count).toBe(1);
    expect(drawn.every((d) => d.source === decoded.image)).toBe(true);
    const rows = PIXELS_A_BAND / width;
    // The largest size: every band draws the whole candidate, shifted to its rows.
    expect(drawn.slice(0, height / rows)).toEqual(
      Array.from({ length: height / rows }, (_, i) => ({ source: decoded.image, w: 2000, h: 1000, rows, shift: -i * rows })));
    const withBands = encodings.filter((m) => m.bands);
    expect(withBands.map((m) => m.width)).toEqual([2000, 1800, 1600, 1400, 1200, 1000, 800, 600, 2000]);
    expect(withBands.every((m) => m.transfer === m.bands.length)).toBe(true);
    expect(encodings).toHaveLength(49);
    // The element is let go with the item.
    expect(decoded.image.hasAttribute('src')).toBe(false);
  });

  it('works one item at a time on the page when the benchmark asks for its baseline', () => {
    vi.stubGlobal('Worker', fakeWorkers(1, null).FakeWorker);
    vi.stubGlobal('OffscreenCanvas', fakeOffscreen().FakeOffscreenCanvas);
    vi.stubGlobal('createImageBitmap', async () => ({}));
    globalThis.kelvadraSequentialEncoding = true;
    expect(startEncoding().itemsAtWork).toBe(1);
  });
});
