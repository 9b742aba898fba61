import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

// An OffscreenCanvas whose draws are carried out only when its pixels are read or
// serialised, as the web view's are. Its pixels are a text naming what was drawn.
class LazyCanvas {
  constructor(width, height) {
    Object.assign(this, { width, height, pending: [], pixels: null });
  }

  carryOut() {
    if (this.pending.length === 0) return;
    const drawn = this.pending.map(({ source, at }) => (source.closed ? 'blank' : `${source.pixels}${at}`));
    this.pixels = [this.pixels, ...drawn].filter(Boolean).join('+');
    this.pending = [];
  }

  getContext() {
    return {
      fillRect: () => this.pending.push({ source: { pixels: 'white' }, at: '' }),
      drawImage: (source, x, y, w, h) => this.pending.push({ source, at: w ? `@${w}×${h}` : `@${y}` }),
      getImageData: () => this.carryOut(),
    };
  }

  transferToImageBitmap() {
    this.carryOut();
    const made = bitmap(this.pixels, this.width, this.height);
    this.pixels = null;
    return made;
  }

  async convertToBlob(options) {
    if (this.width === 0) throw new DOMException('The canvas has no pixels', 'IndexSizeError');
    await Promise.resolve();
    this.carryOut();
    return new Blob([`${this.pixels} ${options.type} ${options.quality}`], options);
  }
}

function bitmap(pixels, width = 3, height = 2) {
  const made = { width, height, pixels, closed: false, close: () => (made.closed = true) };
  return made;
}
const text = async (blob) => new TextDecoder().decode(await blob.arrayBuffer());

let answers;
beforeEach(() => vi.stubGlobal('OffscreenCanvas', LazyCanvas));
beforeAll(async () => {
  vi.spyOn(self, 'postMessage').mockImplementation((answer) => answers.push(answer));
  await import('./encoder.worker.js');
});
afterEach(() => vi.unstubAllGlobals());

const send = async (data) => {
  answers = [];
  await self.onmessage({ data });
  return answers[0];
};

describe('the encoder worker', () => {
  it('decodes the file itself, draws each size once and serialises its qualities', async () => {
    const decoded = bitmap('photo', 40, 30);
    vi.stubGlobal('createImageBitmap', vi.fn(async () => decoded));
    expect(await send({ file: new Blob(['x']) })).toEqual({ width: 40, height: 30 });
    expect(decoded.closed).toBe(true);
    const jpeg = { width: 20, height: 15, type: 'image/jpeg', fill: true };
    expect(await text(await send({ ...jpeg, quality: 0.92 }))).toBe('white+photo@0@20×15 image/jpeg 0.92');
    expect(await text(await send({ ...jpeg, quality: 0.85 }))).toBe('white+photo@0@20×15 image/jpeg 0.85');
    expect(await text(await send({ width: 20, height: 15, type: 'image/png', fill: false }))).toBe('photo@0@20×15 image/png undefined');
  });

  it('lays the bands the page drew together, closing each only once its draw is carried out', async () => {
    const bands = [{ y: 0, bitmap: bitmap('top') }, { y: 5, bitmap: bitmap('bottom') }];
    const request = { width: 3, height: 8, type: 'image/jpeg', fill: true, quality: 0.6 };
    expect(await text(await send({ ...request, bands }))).toBe('top@0+bottom@5 image/jpeg 0.6');
    expect(bands.every((band) => band.bitmap.closed)).toBe(true);
    expect(await text(await send({ ...request, quality: 0.45 }))).toBe('top@0+bottom@5 image/jpeg 0.45');
  });

  it.each([
    ['a file it cannot decode', { file: new Blob(['x']) }, null],
    ['a candidate with no side', { width: 0, height: 5, type: 'image/png', fill: false }, null],
  ])('answers %s with none', async (_, data, expected) => {
    vi.stubGlobal('createImageBitmap', vi.fn(async () => { throw new DOMException('Cannot decode', 'InvalidStateError'); }));
    expect(await send(data)).toBe(expected);
  });
});
