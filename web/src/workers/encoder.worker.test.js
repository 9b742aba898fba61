import { beforeAll, describe, expect, it, vi } from 'vitest';

// An OffscreenCanvas whose pixels are a text naming what was put or drawn where.
class FakeCanvas {
  constructor(width, height) {
    Object.assign(this, { width, height, pixels: null });
  }

  add(text) {
    this.pixels = [this.pixels, text].filter(Boolean).join('+');
  }

  getContext() {
    return {
      putImageData: (data, x, y) => this.add(`${data.pixels}@${y}`),
      fillRect: () => this.add('white'),
      transform: (...m) => (this.transform = m),
      setTransform: (...m) => (this.transform = m),
      drawImage: (source, x, y, w, h) => {
        const turned = this.transform && this.transform.join() !== '1,0,0,1,0,0' ? ` turned ${this.transform.join()}` : '';
        this.add(source instanceof FakeCanvas ? `(${source.pixels})→${w ?? source.width}×${h ?? source.height}${turned}` : `${source.pixels}@${y}`);
      },
      getImageData: () => ({}),
    };
  }

  async convertToBlob(options) {
    if (this.width === 0) throw new DOMException('The canvas has no pixels', 'IndexSizeError');
    await Promise.resolve();
    return new Blob([`${this.pixels} ${options.type} ${options.quality}`], options);
  }
}

const text = async (blob) => new TextDecoder().decode(await blob.arrayBuffer());

let answers;
beforeAll(async () => {
  vi.stubGlobal('OffscreenCanvas', FakeCanvas);
  vi.spyOn(self, 'postMessage').mockImplementation((answer) => answers.push(answer));
  await import('./encoder.worker.js');
});

const send = async (data) => {
  answers = [];
  await self.onmessage({ data });
  return answers[0];
};

const band = (width, height, y, pixels, type = 'image/jpeg') => ({ band: { width, height, type, y, pixels: { pixels } } });
const bitmap = (pixels) => {
  const made = { pixels, closed: false, close: () => (made.closed = true) };
  return made;
};
const natural = (width, height, y, pixels, orientation = 1) => ({ natural: { width, height, orientation, y, bitmap: bitmap(pixels) } });

describe('the encoder worker', () => {
  it('puts the bands of a candidate in place as they come and serialises each quality', async () => {
    const bands = [band(3, 8, 0, 'top'), band(3, 8, 5, 'bottom')];
    for (const message of bands) expect(await send(message)).toBeUndefined();
    const jpeg = { width: 3, height: 8, type: 'image/jpeg' };
    expect(await text(await send({ ...jpeg, quality: 0.92 }))).toBe('top@0+bottom@5 image/jpeg 0.92');
    expect(await text(await send({ ...jpeg, quality: 0.85 }))).toBe('top@0+bottom@5 image/jpeg 0.85');
    // The next size starts afresh at its first band.
    await send(band(2, 4, 0, 'smaller', 'image/png'));
    expect(await text(await send({ width: 2, height: 4, type: 'image/png' }))).toBe('smaller@0 image/png undefined');
  });

  it('draws every candidate from the natural pixels laid, on white for JPEG, and lets each band go once laid', async () => {
    const bands = [natural(4, 6, 0, 'top'), natural(4, 6, 4, 'bottom')];
    for (const message of bands) expect(await send(message)).toBeUndefined();
    expect(bands.every(({ natural: { bitmap: b } }) => b.closed)).toBe(true);
    expect(await text(await send({ width: 4, height: 6, type: 'image/jpeg', quality: 0.92 }))).toBe('white+(top@0+bottom@4)→4×6 image/jpeg 0.92');
    expect(await text(await send({ width: 4, height: 6, type: 'image/jpeg', quality: 0.85 }))).toBe('white+(top@0+bottom@4)→4×6 image/jpeg 0.85');
    expect(await text(await send({ width: 2, height: 3, type: 'image/jpeg', quality: 0.6 }))).toBe('white+(top@0+bottom@4)→2×3 image/jpeg 0.6');
    expect(await text(await send({ width: 2, height: 3, type: 'image/png' }))).toBe('(top@0+bottom@4)→2×3 image/png undefined');
  });

  it('turns the natural pixels of a turned photo back as stored, then draws each candidate from them turned as shown', async () => {
    // Shown 4 × 6: stored 6 × 4 with orientation 6 (a quarter turn clockwise).
    for (const message of [natural(4, 6, 0, 'top', 6), natural(4, 6, 4, 'bottom', 6)]) await send(message);
    const stored = '(top@0+bottom@4)→4×6 turned 0,-1,1,0,0,4';
    expect(await text(await send({ width: 2, height: 3, type: 'image/jpeg', quality: 0.92 }))).toBe(`white+(${stored})→3×2 turned 0,1,-1,0,2,0 image/jpeg 0.92`);
    expect(await text(await send({ width: 4, height: 6, type: 'image/png' }))).toBe(`(${stored})→6×4 turned 0,1,-1,0,4,0 image/png undefined`);
  });

  it.each([
    ['a candidate with no side', [band(0, 5, 0, 'none', 'image/png')], { width: 0, height: 5, type: 'image/png' }],
    ['a size whose bands it never got', [band(4, 4, 0, 'other')], { width: 7, height: 7, type: 'image/png' }],
    ['a size whose first band it never got', [band(4, 4, 2, 'lower', 'image/png')], { width: 4, height: 4, type: 'image/png' }],
    ['a candidate of another type than its bands', [band(4, 4, 0, 'png', 'image/png')], { width: 4, height: 4, type: 'image/jpeg', quality: 0.9 }],
    ['natural pixels whose first band it never got', [natural(4, 4, 2, 'lower')], { width: 2, height: 2, type: 'image/png' }],
    ['natural pixels given up for a candidate drawn on the page', [natural(4, 4, 0, 'top'), band(4, 4, 0, 'drawn')], { width: 2, height: 2, type: 'image/png' }],
  ])('answers %s with none', async (_, bands, request) => {
    for (const message of bands) await send(message);
    expect(await send(request)).toBeNull();
  });
});
