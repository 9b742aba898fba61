import { afterEach, describe, expect, it, vi } from 'vitest';
import { compressItem } from './compression.js';
import { startEncoding } from './encodingMode.js';
import { bandRows, PIXELS_A_BAND } from './candidateBands.js';
import { withTurnsPaused } from './pageTurns.js';

const decoded = vi.hoisted(() => ({ image: null, count: 0 }));
vi.mock('./decodeImage.js', () => ({
  decodeImage: async () => {
    decoded.count += 1;
    return decoded.image;
  },
}));

// Workers that answer every encoding with `bytes` bytes, recording what they are sent
// and whether the page still held the decoded element when each encoding was asked for.
function fakeWorkers(bytes) {
  const sent = [];
  const elementHeld = [];
  class FakeWorker {
    postMessage(message, transfer) {
      if (message.band || message.natural) {
        const { band, natural } = message;
        const laid = band ?? natural;
        sent.push({ [band ? 'band' : 'natural']: `${(band?.pixels ?? natural.bitmap).size}@${laid.y}`, of: `${laid.width}×${laid.height}`, transfer: transfer.length,
          ...(natural && { orientation: natural.orientation }) });
        return;
      }
      sent.push({ ...message, transfer: transfer.length });
      elementHeld.push(decoded.image.hasAttribute('src'));
      setTimeout(() => this.onmessage({ data: new Blob([new Uint8Array(bytes)]) }), 0);
    }

    terminate() {
      sent.push('terminated');
    }
  }
  return { sent, elementHeld, FakeWorker };
}

// OffscreenCanvases of the page that record what is drawn on them (with the clip and the
// shift in force), the rows read out of them and the bitmaps taken of them.
function fakeOffscreen() {
  const drawn = [];
  const copied = [];
  class FakeOffscreenCanvas {
    constructor(width, height) {
      Object.assign(this, { width, height, clip: null, shift: 0, saved: [] });
    }

    getContext() {
      return {
        save: () => this.saved.push(this.clip),
        restore: () => (this.clip = this.saved.pop()),
        beginPath: () => {},
        rect: (x, y, w, h) => (this.pending = { y, rows: h }),
        clip: () => (this.clip = this.pending),
        translate: (x, y) => (this.shift += y),
        fillRect: () => {},
        drawImage: (source, x, y, w, h) => drawn.push({ source, w, h, rows: this.height, clip: this.clip, shift: this.shift }),
        getImageData: (x, y, w, rows) => {
          copied.push({ y, rows });
          return { size: `${w}×${rows}`, data: { buffer: new ArrayBuffer(8) } };
        },
      };
    }

    transferToImageBitmap() {
      return { size: `${this.width}×${this.height}` };
    }
  }
  return { drawn, copied, FakeOffscreenCanvas };
}

const scan = [0xff, 0xda, 0, 2];
const jpeg = (...head) => new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0, 4, 0, 0, ...head, ...scan]);
// EXIF orientation 6: a portrait stored as phones store it.
const turnedExif = [0xff, 0xe1, 0, 34, ...[...'Exif\0\0'].map((c) => c.charCodeAt(0)),
  0x4d, 0x4d, 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0];
const photo = () => new File([jpeg()], 'photo.jpg', { type: 'image/jpeg' });
const turnedPhoto = () => new File([jpeg(...turnedExif)], 'portrait.jpg', { type: 'image/jpeg' });
// Its first block runs past the end of the file: its orientation cannot be known.
const unreadablePhoto = () => new File([new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0, 16])], 'photo.jpg', { type: 'image/jpeg' });
const drawing = () => new File(['<svg xmlns="http://www.w3.org/2000/svg"/>'], 'drawing.svg', { type: 'image/svg+xml' });
const search = { outputFormat: 'jpg', smartMode: true, targetKb: 300, limitSize: false };

async function compressWith(file, { width, height, canvas }) {
  const { sent, elementHeld, FakeWorker } = fakeWorkers(400 * 1024);
  const { drawn, copied, FakeOffscreenCanvas } = fakeOffscreen();
  vi.stubGlobal('Worker', FakeWorker);
  vi.stubGlobal('OffscreenCanvas', canvas ?? FakeOffscreenCanvas);
  vi.stubGlobal('navigator', { hardwareConcurrency: 8 });
  decoded.image = Object.assign(document.createElement('img'), { decode: async () => {} });
  Object.defineProperties(decoded.image, { naturalWidth: { value: width }, naturalHeight: { value: height } });
  decoded.image.setAttribute('src', 'blob:decoded');
  decoded.count = 0;
  const encoding = startEncoding();
  const encoder = await encoding.encoderForItem(file);
  const result = await compressItem({ file }, search, encoder.encode);
  encoder.release();
  encoding.close();
  return { result, sent, drawn, copied, elementHeld, encodings: sent.filter((m) => m.type) };
}

afterEach(() => {
  vi.unstubAllGlobals();
  delete globalThis.kelvadraSequentialEncoding;
});

describe('startEncoding', () => {
  it.each([['a photo', photo, 1], ['a turned photo', turnedPhoto, 6]])('hands %s to the item worker once, as the element at its natural size in bands with its orientation, and asks for every candidate from it', async (_, file, orientation) => {
    const [width, height] = [2000, 1000];
    const { result, drawn, copied, encodings, sent, elementHeld } = await compressWith(file(), { width, height });
    expect(result).toMatchObject({ w: 2000, h: 1000 });
    expect(decoded.count).toBe(1);
    // Once handed over, the element is let go before the first encoding is asked for.
    expect(elementHeld.includes(true)).toBe(false);
    const rows = PIXELS_A_BAND / width;
    const bands = Array.from({ length: height / rows }, (_, i) => ({ y: i * rows, rows }));
    // Each band: the element unscaled, shifted up by the band's first row onto a canvas of its rows.
    expect(drawn).toEqual(bands.map(({ y }) => ({ source: decoded.image, w: width, h: height, rows, clip: null, shift: 0 - y })));
    expect(copied).toEqual([]);
    const firstAsked = sent.findIndex((m) => m.type);
    expect(sent.slice(0, firstAsked)).toEqual(bands.map(({ y }) => ({ natural: `${width}×${rows}@${y}`, of: `${width}×${height}`, transfer: 1, orientation })));
    expect(sent.filter((m) => m.natural || m.band)).toHaveLength(bands.length);
    expect(encodings).toHaveLength(49);
    expect(encodings.slice(0, 2)).toEqual([
      { width: 2000, height: 1000, type: 'image/jpeg', quality: 0.92, transfer: 0 },
      { width: 2000, height: 1000, type: 'image/jpeg', quality: 0.85, transfer: 0 },
    ]);
    expect([...new Set(encodings.map((m) => m.width))]).toEqual([2000, 1800, 1600, 1400, 1200, 1000, 800, 600]);
    expect(encodings[48]).toMatchObject({ width: 2000, height: 1000, quality: 0.6 });
    expect(sent.at(-1)).toBe('terminated');
  });

  it('draws each candidate size of a photo whose orientation is not known once from the element, in clipped bands that go to the item worker', async () => {
    const [width, height] = [2000, 1000];
    const { result, drawn, copied, encodings, sent, elementHeld } = await compressWith(unreadablePhoto(), { width, height });
    expect(result).toMatchObject({ w: 2000, h: 1000 });
    expect(elementHeld.every(Boolean)).toBe(true);
    expect(drawn.every((d) => d.source === decoded.image && d.shift === 0)).toBe(true);
    const rows = PIXELS_A_BAND / width;
    // The largest size: every band draws the whole element onto the whole candidate,
    // clipped to its rows, and those rows are read out.
    const bands = Array.from({ length: height / rows }, (_, i) => ({ y: i * rows, rows }));
    expect(drawn.slice(0, bands.length)).toEqual(bands.map((clip) => ({ source: decoded.image, w: 2000, h: 1000, rows: height, clip, shift: 0 })));
    expect(copied.slice(0, bands.length)).toEqual(bands);
    // Each size's bands go to the worker as they are drawn, just before its first quality.
    const bandsBefore = [];
    for (const message of sent) {
      if (message.band) bandsBefore.push(message);
      else if (message.type && bandsBefore.length > 0) {
        expect(bandsBefore.every((b) => b.of === `${message.width}×${message.height}` && b.transfer === 1)).toBe(true);
        expect(bandsBefore.map((b) => Number(b.band.split('@')[1]))).toEqual(bandRows(message.width, message.height).map((b) => b.y));
        message.afterBands = bandsBefore.splice(0).length;
      }
    }
    expect(encodings.filter((m) => m.afterBands).map((m) => m.width)).toEqual([2000, 1800, 1600, 1400, 1200, 1000, 800, 600, 2000]);
    expect(encodings).toHaveLength(49);
    expect(encodings[1]).toEqual({ width: 2000, height: 1000, type: 'image/jpeg', quality: 0.85, transfer: 0 });
    // The element is let go with the item.
    expect(decoded.image.hasAttribute('src')).toBe(false);
  });

  it('draws a source that is no raster image whole, in one turn, and hands it over in bands', async () => {
    const [width, height] = [2000, 1000];
    const { drawn, copied, encodings } = await compressWith(drawing(), { width, height });
    const sizes = encodings.filter((m) => m.quality === 0.92 || m.quality === 0.6).map((m) => [m.width, m.height]);
    expect(drawn.map(({ w, h, rows, clip, shift }) => [w, h, rows, clip, shift])).toEqual(sizes.map(([w, h]) => [w, h, h, null, 0]));
    expect(copied.slice(0, 4).map((c) => c.y)).toEqual(bandRows(width, height).map((b) => b.y));
  });

  it.each([['a photo', photo], ['a photo whose orientation is not known', unreadablePhoto], ['a drawing', drawing]])('fails the item with the encoding error when the web view cannot make a band of %s', async (_, file) => {
    class RefusedCanvas {
      constructor() {
        throw new DOMException('Canvas area exceeds the maximum limit', 'RangeError');
      }
    }
    await expect(compressWith(file(), { width: 2000, height: 1000, canvas: RefusedCanvas })).rejects.toThrow('图片编码失败');
  });

  it('gives an item its encoder, and so its decoding, only once photos being added are listed', async () => {
    vi.stubGlobal('Worker', fakeWorkers(1).FakeWorker);
    vi.stubGlobal('OffscreenCanvas', fakeOffscreen().FakeOffscreenCanvas);
    vi.stubGlobal('navigator', { hardwareConcurrency: 8 });
    let listed;
    const adding = withTurnsPaused(() => new Promise((resolve) => (listed = resolve)));
    const encoding = startEncoding();
    let given = false;
    const encoder = encoding.encoderForItem().then((e) => (given = true) && e);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(given).toBe(false);
    listed();
    await adding;
    (await encoder).release();
    encoding.close();
  });

  it('asks for no further quality of a size already drawn while photos are being added', async () => {
    const { sent, FakeWorker } = fakeWorkers(1);
    vi.stubGlobal('Worker', FakeWorker);
    vi.stubGlobal('OffscreenCanvas', fakeOffscreen().FakeOffscreenCanvas);
    vi.stubGlobal('navigator', { hardwareConcurrency: 8 });
    const encoding = startEncoding();
    const encoder = await encoding.encoderForItem(photo());
    const image = document.createElement('img');
    await encoder.encode(image, 'jpg', 0.92, 40, 20);
    let listed;
    const adding = withTurnsPaused(() => new Promise((resolve) => (listed = resolve)));
    const further = encoder.encode(image, 'jpg', 0.85, 40, 20);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(sent.filter((m) => m.quality === 0.85)).toEqual([]);
    listed();
    await adding;
    await further;
    expect(sent.filter((m) => m.quality === 0.85)).toHaveLength(1);
    encoder.release();
    encoding.close();
  });

  it('works one item at a time on the page when the benchmark asks for its baseline', () => {
    vi.stubGlobal('Worker', fakeWorkers(1).FakeWorker);
    vi.stubGlobal('OffscreenCanvas', fakeOffscreen().FakeOffscreenCanvas);
    globalThis.kelvadraSequentialEncoding = true;
    expect(startEncoding().itemsAtWork).toBe(1);
  });
});
