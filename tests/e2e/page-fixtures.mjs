// Generated images for the page's end-to-end tests and benchmark (ImageMagick).
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { readFile, writeFile } from 'node:fs/promises';

const run = promisify(execFile);

// A photo-like JPEG: fractal plasma, softened, at a camera-like quality.
export async function makePhoto(path, width, height, seed = 1) {
  await run('convert', ['-seed', String(seed), '-size', `${width}x${height}`, 'plasma:fractal', '-blur', '0x1', '-quality', '92', path]);
  return path;
}

// A photo whose EXIF block asks the viewer to turn it (orientation 6: a quarter turn
// clockwise), written right after the JPEG's start marker; it is shown `height` wide.
export async function makeTurnedPhoto(path, width, height, seed = 1) {
  await makePhoto(path, width, height, seed);
  const jpeg = await readFile(path);
  const tiff = Buffer.from([0x4d, 0x4d, 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0]);
  const payload = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff]);
  const head = Buffer.from([0xff, 0xe1, (payload.length + 2) >> 8, (payload.length + 2) & 255]);
  await writeFile(path, Buffer.concat([jpeg.subarray(0, 2), head, payload, jpeg.subarray(2)]));
  return path;
}

// A PNG with a transparent background around an opaque disc.
export async function makeTransparentPng(path, width, height) {
  const r = Math.floor(Math.min(width, height) / 3);
  await run('convert', [
    '-size', `${width}x${height}`, 'xc:none', '-fill', 'red',
    '-draw', `circle ${width / 2},${height / 2} ${width / 2},${height / 2 - r}`, `PNG32:${path}`,
  ]);
  return path;
}

// Width, height and format of an image file, as ImageMagick reads its bytes.
export async function imageInfo(path) {
  const { stdout } = await run('identify', ['-format', '%w %h %m', path]);
  const [w, h, format] = stdout.trim().split(' ');
  return { w: Number(w), h: Number(h), format };
}

// The colour of one pixel, as "r,g,b" in 0..255.
export async function pixelAt(path, x, y) {
  const { stdout } = await run('convert', [path, '-format', `%[fx:int(255*p{${x},${y}}.r)],%[fx:int(255*p{${x},${y}}.g)],%[fx:int(255*p{${x},${y}}.b)]`, 'info:']);
  return stdout.trim();
}

export async function fileSize(path) {
  return (await readFile(path)).length;
}
