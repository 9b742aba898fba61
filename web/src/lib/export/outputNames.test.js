import { describe, expect, it } from 'vitest';
import { findFreeName, numberEqualNames, outputExtension, outputFileName, splitExtension } from './outputNames.js';
import { formatForItem } from '../compression/compression.js';

function nameOf(sourceName, formatSetting, suffix = '_Kelvadra') {
  const encoded = formatForItem({ name: sourceName }, formatSetting);
  return outputFileName(sourceName, outputExtension(sourceName, formatSetting, encoded), suffix);
}

describe('output file names', () => {
  it.each([
    ['photo.png', 'jpg', '_Kelvadra', 'photo_Kelvadra.jpg'],
    ['photo.png', 'png', '', 'photo.png'],
    ['archive.tar.jpeg', 'png', '_Kelvadra', 'archive.tar_Kelvadra.png'],
    ['PHOTO.JPG', 'origin', '_Kelvadra', 'PHOTO_Kelvadra.JPG'],
    ['photo.jpeg', 'origin', '_Kelvadra', 'photo_Kelvadra.jpeg'],
    ['Shot.PNG', 'origin', '_Kelvadra', 'Shot_Kelvadra.PNG'],
    ['scan', 'jpg', '_Kelvadra', 'scan_Kelvadra.jpg'],
    ['.png', 'jpg', '_Kelvadra', '_Kelvadra.jpg'],
    ['.png', 'origin', '_Kelvadra', '_Kelvadra.png'],
    ['name.', 'jpg', '_Kelvadra', 'name._Kelvadra.jpg'],
    ['photo.jpg', 'jpg', '_v1.0 final', 'photo_v1.0 final.jpg'],
    ['dir.v2/photo', 'jpg', '_Kelvadra', 'dir.v2/photo_Kelvadra.jpg'],
  ])('%s with %s and suffix "%s" is %s', (source, format, suffix, expected) => {
    expect(nameOf(source, format, suffix)).toBe(expected);
  });

  // "origin" names follow the bytes actually encoded (JPEG for anything but PNG)
  // where the source's extension names another format; a source without one keeps none.
  it.each([
    ['anim.gif', 'anim_Kelvadra.jpg'],
    ['pic.webp', 'pic_Kelvadra.jpg'],
    ['old.BMP', 'old_Kelvadra.jpg'],
    ['photo.png.jpg', 'photo.png_Kelvadra.jpg'],
    ['scan', 'scan_Kelvadra'],
    ['name.', 'name._Kelvadra'],
    ['dir.v2/photo', 'dir.v2/photo_Kelvadra'],
  ])('origin of %s is named %s', (source, expected) => {
    expect(nameOf(source, 'origin')).toBe(expected);
  });

  it('takes the extension recorded at encoding, not a later format setting', () => {
    const recorded = outputExtension('photo.png', 'png', 'png');
    expect(outputFileName('photo.png', recorded, '_Kelvadra')).toBe('photo_Kelvadra.png');
  });
});

describe('splitExtension', () => {
  it.each([
    ['photo_Kelvadra.jpg', 'photo_Kelvadra', '.jpg'],
    ['scan_Kelvadra', 'scan_Kelvadra', ''],
    ['.hidden', '.hidden', ''],
    ['scan_v1.0', 'scan_v1', '.0'],
    ['name.', 'name', '.'],
  ])('%s splits into %s and %s', (name, base, extension) => {
    expect(splitExtension(name)).toEqual({ base, extension });
  });
});

describe('numberEqualNames', () => {
  it.each([
    [['scan', 'scan'], ['scan', 'scan(1)']],
    [['.hidden', '.hidden', '.hidden'], ['.hidden', '.hidden(1)', '.hidden(2)']],
    [['scan_v1.0', 'scan_v1.0'], ['scan_v1.0', 'scan_v1(1).0']],
    [['a.jpg', 'b.jpg', 'a.jpg', 'a(1).jpg'], ['a.jpg', 'b.jpg', 'a(2).jpg', 'a(1).jpg']],
    [['A.jpg', 'a.jpg'], ['A.jpg', 'a.jpg']],
    // The first free number is past several that later outputs bear.
    [['a.jpg', 'a.jpg', 'a(1).jpg', 'a(2).jpg'], ['a.jpg', 'a(3).jpg', 'a(1).jpg', 'a(2).jpg']],
  ])('%j are written as %j', (names, numbered) => {
    expect(numberEqualNames(names)).toEqual(numbered);
  });
});

function fakeFolder(existing) {
  const requests = [];
  return {
    requests,
    join: async (folder, name) => `${folder}/${name}`,
    exists: async (path) => {
      requests.push(path);
      return existing.includes(path);
    },
  };
}

describe('findFreeName', () => {
  it.each([
    [[], 'photo_Kelvadra.jpg', 'photo_Kelvadra.jpg'],
    [['/out/photo_Kelvadra.jpg'], 'photo_Kelvadra.jpg', 'photo_Kelvadra(1).jpg'],
    [['/out/photo_Kelvadra.jpg', '/out/photo_Kelvadra(1).jpg'], 'photo_Kelvadra.jpg', 'photo_Kelvadra(2).jpg'],
    [['/out/scan_Kelvadra'], 'scan_Kelvadra', 'scan_Kelvadra(1)'],
    [['/out/.hidden'], '.hidden', '.hidden(1)'],
    [['/out/scan_v1.0'], 'scan_v1.0', 'scan_v1(1).0'],
  ])('with %j on disk, %s becomes %s', async (existing, name, expected) => {
    const taken = new Set();
    expect(await findFreeName(name, '/out', taken, fakeFolder(existing))).toBe(expected);
    expect(taken.has(expected)).toBe(true);
  });

  it('skips names taken in this export without asking the folder', async () => {
    const folder = fakeFolder([]);
    const taken = new Set(['a.jpg', 'a(1).jpg']);
    expect(await findFreeName('a.jpg', '/out', taken, folder)).toBe('a(2).jpg');
    expect(folder.requests).toEqual(['/out/a(2).jpg']);
  });

  it('gives up after 99,999 numbers', async () => {
    const folder = { join: async (f, n) => `${f}/${n}`, exists: async () => true };
    let asked = 0;
    const counting = { ...folder, exists: async () => ((asked += 1), true) };
    await expect(findFreeName('x.jpg', '/out', new Set(), counting)).rejects.toThrow('无法为文件 x.jpg 生成可用名称');
    expect(asked).toBe(100000);
  });
});
