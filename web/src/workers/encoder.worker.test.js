import { afterEach, describe, expect, it, vi } from 'vitest';

// An OffscreenCanvas whose serialisation reads what was drawn only when it runs, as the
// web view's does.
class LazyCanvas {
  constructor(width, height) {
    Object.assign(this, { width, height, drawn: null });
  }

  getContext() {
    return { drawImage: (source) => (this.drawn = source) };
  }

  async convertToBlob(options) {
    if (this.width === 0) throw new DOMException('The canvas has no pixels', 'IndexSizeError');
    await Promise.resolve();
    if (this.drawn.closed) return new Blob(['blank'], options);
    return new Blob([`${this.drawn.pixels} ${options.type} ${options.quality}`], options);
  }
}

afterEach(() => vi.unstubAllGlobals());

describe('the encoder worker', () => {
  it('serialises the bitmap it is sent, closing it only afterwards', async () => {
    vi.stubGlobal('OffscreenCanvas', LazyCanvas);
    const answers = [];
    vi.spyOn(self, 'postMessage').mockImplementation((blob) => answers.push(blob));
    await import('./encoder.worker.js');
    const bitmap = { width: 3, height: 2, pixels: 'photo', closed: false, close: () => (bitmap.closed = true) };
    await self.onmessage({ data: { bitmap, type: 'image/jpeg', quality: 0.85 } });
    expect(new TextDecoder().decode(await answers[0].arrayBuffer())).toBe('photo image/jpeg 0.85');
    expect(bitmap.closed).toBe(true);

    const broken = { width: 0, height: 0, close: () => {} };
    await self.onmessage({ data: { bitmap: broken, type: 'image/png' } });
    expect(answers[1]).toBeNull();
  });
});
