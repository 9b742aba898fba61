// Sources of every kind the web view decodes, made for the whole-draw table (ImageMagick).
import { execFile } from 'node:child_process';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

// Photo-like, with grain: even the smallest candidate misses a small target, so the
// search tries every size.
const grainy = (width, height, seed) => [
  '-seed', String(seed), '-size', `${width}x${height}`, 'plasma:fractal', '-blur', '0x1',
  '-attenuate', '0.4', '+noise', 'Gaussian',
];

async function convert(args, file) {
  await run('convert', [...args, file]);
  return file;
}

// An EXIF block with only the orientation tag, written right after the JPEG's start marker.
export async function withOrientation(file, orientation) {
  const jpeg = await readFile(file);
  const tiff = Buffer.from([0x4d, 0x4d, 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, orientation, 0, 0, 0, 0, 0, 0]);
  const payload = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff]);
  const head = Buffer.from([0xff, 0xe1, (payload.length + 2) >> 8, (payload.length + 2) & 255]);
  await writeFile(file, Buffer.concat([jpeg.subarray(0, 2), head, payload, jpeg.subarray(2)]));
  return file;
}

const SVG_BODY = '<circle cx="50" cy="50" r="40" fill="#c33" stroke="#036" stroke-width="3"/>'
  + '<path d="M0 0 L100 37 L30 100 Z" fill="none" stroke="#0a0" stroke-width="0.7"/>'
  + '<text x="8" y="58" font-size="13">Kel 字</text>';

// name → how it is made in `folder`.
export const SOURCES = {
  'phone-landscape.jpg': (f) => convert([...grainy(4032, 3024, 1), '-quality', '92'], f),
  'phone-portrait.jpg': (f) => convert([...grainy(3024, 4032, 2), '-quality', '92'], f),
  'camera.jpg': (f) => convert([...grainy(4000, 3000, 3), '-quality', '92'], f),
  // A portrait as phones store it: landscape pixels that EXIF orientation 6 turns upright.
  'phone-turned.jpg': async (f) => withOrientation(await convert([...grainy(4032, 3024, 22), '-quality', '92'], f), 6),
  ...Object.fromEntries([1, 2, 3, 4, 5, 6, 7, 8].map((o) => [`exif-${o}.jpg`,
    async (f) => withOrientation(await convert([...grainy(1001, 1601, 10 + o), '-quality', '90'], f), o)])),
  'progressive.jpg': (f) => convert([...grainy(1203, 897, 4), '-interlace', 'JPEG', '-quality', '90'], f),
  'cmyk.jpg': (f) => convert([...grainy(1000, 750, 5), '-colorspace', 'CMYK', '-quality', '90'], f),
  'translucent.png': (f) => convert([...grainy(901, 601, 6), '(', '-size', '901x601', 'gradient:white-black', ')',
    '-alpha', 'off', '-compose', 'CopyOpacity', '-composite'], `PNG32:${f}`).then(() => f),
  'deep.png': (f) => convert([...grainy(777, 555, 7), '-depth', '16'], `PNG48:${f}`).then(() => f),
  'sized.svg': (f) => writeFile(f, `<svg xmlns="http://www.w3.org/2000/svg" width="1001" height="1001" viewBox="0 0 100 100">${SVG_BODY}</svg>`).then(() => f),
  'unsized.svg': (f) => writeFile(f, `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1000 600"><g transform="scale(10 6)">${SVG_BODY}</g></svg>`).then(() => f),
  'photo.webp': (f) => convert([...grainy(1101, 801, 8), '-quality', '90'], f),
  'still.gif': (f) => convert([...grainy(701, 501, 9), '-colors', '200'], f),
};

// A portrait as phones store it: landscape pixels that EXIF orientation 6 turns upright.
export const makeStoredPortrait = async (file) => withOrientation(await convert([...grainy(1601, 1001, 21), '-quality', '90'], file), 6);

export async function makeSources(folder, names = Object.keys(SOURCES)) {
  const made = {};
  await Promise.all(names.map(async (name) => {
    made[name] = await SOURCES[name](path.join(folder, name));
  }));
  return made;
}
