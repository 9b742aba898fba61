import { beforeAll, describe, expect, it, vi } from 'vitest';

// An OffscreenCanvas whose draws are carried out only when its pixels are read or
// serialised, as the web view's are. Its pixels are a text naming what was drawn where.
class LazyCanvas {
  constructor(width, height) {
    Object.assign(this, { width, height, pending: [], pixels: null });
  }

  carryOut() {
    if (this.pending.length === 0) return;
    const drawn = this.pending.map(({ source, y }) => (source.closed ? 'blank' : `${source.pixels}@${y}`));
    this.pixels = [this.pixels, ...drawn].filter(Boolean).join('+');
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

const band = (width, height, y, pixels) => ({ band: { width, height, y, bitmap: bitmap(pixels) } });

describe('the encoder worker', () => {
  it('lays the bands as they come, closing each once its draw is carried out, and serialises each quality', async () => {
    const bands = [band(3, 8, 0, 'top'), band(3, 8, 5, 'bottom')];
    for (const message of bands) expect(await send(message)).toBeUndefined();
    expect(bands.every(({ band: { bitmap: b } }) => b.closed)).toBe(true);
    const jpeg = { width: 3, height: 8, type: 'image/jpeg' };
    expect(await text(await send({ ...jpeg, quality: 0.92 }))).toBe('top@0+bottom@5 image/jpeg 0.92');
    expect(await text(await send({ ...jpeg, quality: 0.85 }))).toBe('top@0+bottom@5 image/jpeg 0.85');
    // The next size starts afresh at its first band.
    await send(band(2, 4, 0, 'smaller'));
    expect(await text(await send({ width: 2, height: 4, type: 'image/png' }))).toBe('smaller@0 image/png undefined');
  });

  it.each([
    ['a candidate with no side', [band(0, 5, 0, 'none')], { width: 0, height: 5, type: 'image/png' }],
    ['a size whose bands it never got', [], { width: 7, height: 7, type: 'image/png' }],
    ['a size whose first band it never got', [band(4, 4, 2, 'lower')], { width: 4, height: 4, type: 'image/png' }],
  ])('answers %s with none', async (_, bands, request) => {
    for (const message of bands) await send(message);
    expect(await send(request)).toBeNull();
    expect(bands.every(({ band: { bitmap: b } }) => b.closed)).toBe(true);
  });
});
