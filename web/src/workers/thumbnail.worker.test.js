import { beforeAll, describe, expect, it, vi } from 'vitest';

// An OffscreenCanvas whose PNG names what was drawn on it; `failing` makes its
// serialisation fail.
const canvases = { failing: false, noContext: false };
class FakeCanvas {
  constructor(width, height) {
    Object.assign(this, { width, height, drawn: [] });
  }

  getContext() {
    if (canvases.noContext) return null;
    return {
      drawImage: (source, x, y) => this.drawn.push(`${source.pixels}@${x},${y}${source.closed ? ' closed' : ''}`),
      getImageData: () => this.drawn.push('read'),
    };
  }

  async convertToBlob(options) {
    if (canvases.failing) throw new DOMException('The canvas has no pixels', 'IndexSizeError');
    return new Blob([`${this.width}×${this.height} ${this.drawn.join(' ')}`], options);
  }
}

let answers;
beforeAll(async () => {
  vi.stubGlobal('OffscreenCanvas', FakeCanvas);
  vi.spyOn(self, 'postMessage').mockImplementation((answer) => answers.push(answer));
  await import('./thumbnail.worker.js');
});

const bitmap = (pixels) => {
  const made = { pixels, width: 124, height: 93, closed: false, close: () => (made.closed = true) };
  return made;
};

describe('the thumbnails worker', () => {
  it.each([
    { name: 'serialises the bitmap as it is, its draw carried out before it is closed', expected: '124×93 photo@0,0 read' },
    { name: 'answers null when the canvas cannot be serialised', failing: true, expected: null },
    { name: 'answers null when the canvas has no context', noContext: true, expected: null },
  ])('$name', async ({ failing = false, noContext = false, expected }) => {
    Object.assign(canvases, { failing, noContext });
    answers = [];
    const handed = bitmap('photo');
    await self.onmessage({ data: { id: 7, bitmap: handed } });
    expect(answers).toHaveLength(1);
    const [{ id, png }] = answers;
    expect(id).toBe(7);
    const text = async (blob) => new TextDecoder().decode(await blob.arrayBuffer());
    expect(png === null ? null : await text(png)).toBe(expected);
    if (png) expect(png.type).toBe('image/png');
    expect(handed.closed).toBe(true);
  });
});
