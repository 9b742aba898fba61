import { beforeAll, describe, expect, it, vi } from 'vitest';

// An OffscreenCanvas whose draws are carried out only when its pixels are read or
// serialised, as the web view's are. Its pixels are a text naming what was drawn where.
class LazyCanvas {
  constructor(width, height) {
    Object.assign(this, { width, height, pending: [], pixels: null });
  }

  carryOut() {
    if (this.pending.length === 0) return;
    this.pixels = this.pending.map(({ source, y }) => (source.closed ? 'blank' : `${source.pixels}@${y}`)).join('+');
    this.pending = [];
  }

  getContext() {
    return {
      drawImage: (source, x, y) => this.pending.push({ source, y }),
      getImageData: () => this.carryOut(),
    };
  }

  async convertToBlob(options) {
    if (this.width === 0) throw new DOMException('The canvas has no pixels', 'IndexSizeError');
    await Promise.resolve();
    this.carryOut();
    return new Blob([`${this.pixels} ${options.type} ${options.quality}`], options);
  }
}

function bitmap(pixels) {
  const made = { pixels, closed: false, close: () => (made.closed = true) };
  return made;
}
const text = async (blob) => new TextDecoder().decode(await blob.arrayBuffer());

let answers;
beforeAll(async () => {
  vi.stubGlobal('OffscreenCanvas', LazyCanvas);
  vi.spyOn(self, 'postMessage').mockImplementation((answer) => answers.push(answer));
  await import('./encoder.worker.js');
});

const send = async (data) => {
  answers = [];
  await self.onmessage({ data });
  return answers[0];
};

describe('the encoder worker', () => {
  it('lays the bands together, closing each once its draw is carried out, and serialises each quality', async () => {
    const bands = [{ y: 0, bitmap: bitmap('top') }, { y: 5, bitmap: bitmap('bottom') }];
    const jpeg = { width: 3, height: 8, type: 'image/jpeg' };
    expect(await text(await send({ ...jpeg, quality: 0.92, bands }))).toBe('top@0+bottom@5 image/jpeg 0.92');
    expect(bands.every((band) => band.bitmap.closed)).toBe(true);
    expect(await text(await send({ ...jpeg, quality: 0.85 }))).toBe('top@0+bottom@5 image/jpeg 0.85');
  });

  it.each([
    ['a candidate with no side', { width: 0, height: 5, type: 'image/png', bands: [{ y: 0, bitmap: bitmap('none') }] }],
    ['a size whose bands it never got', { width: 7, height: 7, type: 'image/png' }],
  ])('answers %s with none', async (_, data) => {
    expect(await send(data)).toBeNull();
  });
});
