import { afterEach, describe, expect, it, vi } from 'vitest';
import { searchTargetSize } from './compression.js';
import { startEncoding } from './encodingMode.js';

// Workers that answer every encoding with `bytes` bytes, recording what they are sent.
function fakeWorkers(bytes) {
  const sent = [];
  class FakeWorker {
    postMessage(message) {
      sent.push({ ...message, bitmap: message.bitmap ? message.bitmap.size : null });
      if (message.type) setTimeout(() => this.onmessage({ data: new Blob([new Uint8Array(bytes)]) }), 0);
    }

    terminate() {
      sent.push('terminated');
    }
  }
  return { sent, FakeWorker };
}

// OffscreenCanvases that record what is drawn on them.
function fakeOffscreen() {
  const drawn = [];
  class FakeOffscreenCanvas {
    constructor(width, height) {
      Object.assign(this, { width, height });
    }

    getContext() {
      return { fillRect: () => {}, drawImage: (source, x, y, w, h) => drawn.push({ source, w, h }) };
    }

    transferToImageBitmap() {
      return { size: `${this.width}×${this.height}`, close() {} };
    }
  }
  return { drawn, FakeOffscreenCanvas };
}

afterEach(() => {
  vi.unstubAllGlobals();
  delete globalThis.kelvadraSequentialEncoding;
});

describe('startEncoding', () => {
  it('draws each candidate size once from the element and serialises its qualities in the item worker', async () => {
    const { sent, FakeWorker } = fakeWorkers(400 * 1024);
    const { drawn, FakeOffscreenCanvas } = fakeOffscreen();
    vi.stubGlobal('Worker', FakeWorker);
    vi.stubGlobal('OffscreenCanvas', FakeOffscreenCanvas);
    vi.stubGlobal('navigator', { hardwareConcurrency: 8 });
    const encoding = startEncoding();
    expect(encoding.itemsAtWork).toBe(6);
    const element = { naturalWidth: 1000, naturalHeight: 500 };
    const encoder = await encoding.encoderForItem();
    const result = await searchTargetSize(element, { w: 1000, h: 500 }, 'jpg', 300, null, encoder.encode);
    encoder.release();
    expect(result).toMatchObject({ w: 1000, h: 500 });

    expect(drawn.map((d) => d.w)).toEqual([1000, 900, 800, 700, 600, 500, 400, 300, 1000]);
    expect(drawn.every((d) => d.source === element)).toBe(true);
    const encodings = sent.filter((m) => m.type);
    expect(sent.at(-1)).toBe('terminated');
    expect(encodings).toHaveLength(49);
    expect(encodings.slice(0, 7)).toEqual([
      { bitmap: '1000×500', type: 'image/jpeg', quality: 0.92 },
      ...[0.85, 0.75, 0.65, 0.55, 0.45].map((quality) => ({ bitmap: null, type: 'image/jpeg', quality })),
      { bitmap: '900×450', type: 'image/jpeg', quality: 0.92 },
    ]);
    expect(encodings[48]).toEqual({ bitmap: '1000×500', type: 'image/jpeg', quality: 0.6 });
    encoding.close();
  });

  it('works one item at a time on the page when the benchmark asks for its baseline', () => {
    vi.stubGlobal('Worker', fakeWorkers(1).FakeWorker);
    vi.stubGlobal('OffscreenCanvas', fakeOffscreen().FakeOffscreenCanvas);
    globalThis.kelvadraSequentialEncoding = true;
    expect(startEncoding().itemsAtWork).toBe(1);
  });
});
