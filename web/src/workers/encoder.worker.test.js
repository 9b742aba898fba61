import { describe, expect, it, vi } from 'vitest';

// An OffscreenCanvas whose draw is carried out only when its pixels are read or
// serialised, as the web view's is.
class LazyCanvas {
  constructor(width, height) {
    Object.assign(this, { width, height, drawn: null, pixels: null });
  }

  carryOut() {
    this.pixels ??= this.drawn.closed ? 'blank' : this.drawn.pixels;
  }

  getContext() {
    return { drawImage: (source) => (this.drawn = source), getImageData: () => this.carryOut() };
  }

  async convertToBlob(options) {
    if (this.width === 0) throw new DOMException('The canvas has no pixels', 'IndexSizeError');
    await Promise.resolve();
    this.carryOut();
    return new Blob([`${this.pixels} ${options.type} ${options.quality}`], options);
  }
}

const bitmap = (pixels, width = 3) => {
  const made = { width, height: 2, pixels, closed: false, close: () => (made.closed = true) };
  return made;
};
const text = async (blob) => new TextDecoder().decode(await blob.arrayBuffer());

describe('the encoder worker', () => {
  it('serialises the pixels it holds at each quality; the bitmap goes once drawn', async () => {
    vi.stubGlobal('OffscreenCanvas', LazyCanvas);
    const answers = [];
    vi.spyOn(self, 'postMessage').mockImplementation((blob) => answers.push(blob));
    await import('./encoder.worker.js');
    const photo = bitmap('photo');
    await self.onmessage({ data: { bitmap: photo, type: 'image/jpeg', quality: 0.92 } });
    expect(photo.closed).toBe(true);
    await self.onmessage({ data: { type: 'image/jpeg', quality: 0.85 } });
    expect(await Promise.all(answers.map(text))).toEqual(['photo image/jpeg 0.92', 'photo image/jpeg 0.85']);

    await self.onmessage({ data: { bitmap: bitmap('none', 0), type: 'image/png' } });
    expect(answers[2]).toBeNull();
    vi.unstubAllGlobals();
  });
});
