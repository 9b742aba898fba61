import { beforeAll, describe, expect, it, vi } from 'vitest';

// An OffscreenCanvas whose pixels are a text naming what was put where.
class FakeCanvas {
  constructor(width, height) {
    Object.assign(this, { width, height, pixels: null });
  }

  getContext() {
    return {
      putImageData: (data, x, y) => {
        this.pixels = [this.pixels, `${data.pixels}@${y}`].filter(Boolean).join('+');
      },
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

const band = (width, height, y, pixels) => ({ band: { width, height, y, pixels: { pixels } } });

describe('the encoder worker', () => {
  it('puts the bands in place as they come and serialises each quality', async () => {
    const bands = [band(3, 8, 0, 'top'), band(3, 8, 5, 'bottom')];
    for (const message of bands) expect(await send(message)).toBeUndefined();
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
  });
});
