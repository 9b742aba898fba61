import { describe, expect, it } from 'vitest';
import { isRasterFile } from './rasterSource.js';

const file = (bytes) => new File([typeof bytes === 'string' ? bytes : new Uint8Array(bytes)], 'x.jpg');

describe('isRasterFile', () => {
  it.each([
    ['a JPEG', [0xff, 0xd8, 0xff, 0xe1, 0, 0], true],
    ['a PNG', [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0], true],
    ['a GIF', 'GIF89a', true],
    ['a BMP', 'BM\0\0', true],
    ['a WebP', 'RIFF\x10\0\0\0WEBPVP8 ', true],
    ['a RIFF file of another kind', 'RIFF\x10\0\0\0WAVEfmt ', false],
    ['an SVG drawing, whatever its name', '<svg xmlns="http://www.w3.org/2000/svg"/>', false],
    ['an SVG drawing with an XML declaration', '<?xml version="1.0"?><svg/>', false],
    ['an empty file', [], false],
  ])('%s', async (_, bytes, raster) => {
    expect(await isRasterFile(file(bytes))).toBe(raster);
  });
});
