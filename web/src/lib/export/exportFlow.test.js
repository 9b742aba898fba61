import { describe, expect, it, vi } from 'vitest';
import { exportOutputs } from './exportFlow.js';

function outputItem(id, name, extension = '.jpg', bytes = [1, 2, 3]) {
  return { id, file: { name }, out: { extension }, outBlob: new Blob([new Uint8Array(bytes)]) };
}

// An in-memory folder with the exists/mkdir/join operations and a writer.
// Exists requests for a path in `failExistsOn` fail.
function fakeDisk(existing = [], { failWriteAt, failExistsOn = [] } = {}) {
  const files = new Map(existing.map((path) => [path, 'old']));
  const folders = new Set();
  let writes = 0;
  const fsPath = {
    exists: vi.fn(async (path) => {
      if (failExistsOn.includes(path)) throw `路径不在允许范围内: ${path}`;
      return files.has(path) || folders.has(path);
    }),
    mkdir: vi.fn(async (path) => folders.add(path)),
    join: async (folder, name) => `${folder}/${name}`,
  };
  const writeOutputFile = vi.fn(async (name, bytes, folder) => {
    writes += 1;
    if (writes === failWriteAt) throw '写入文件失败: permission denied';
    const path = `${folder}/${name}`;
    files.set(path, bytes);
    return path;
  });
  return { files, folders, fsPath, writeOutputFile };
}

function run(
  items,
  disk,
  { choice = 'cancel', desktop = true, folder = '/home/u/Kelvadra', suffix = '_Kelvadra', log = vi.fn() } = {},
) {
  const askNameClash = vi.fn(async () => choice);
  const result = exportOutputs({
    items,
    suffix,
    folder: desktop ? folder : null,
    desktop,
    loadFsPath: async () => disk.fsPath,
    askNameClash,
    writeOutputFile: disk.writeOutputFile,
    log,
  });
  return { result, askNameClash, log };
}

const written = (disk) => disk.writeOutputFile.mock.calls.map((call) => call[0]);

describe('exportOutputs', () => {
  it('creates a missing folder, asks nothing and names the single file', async () => {
    const disk = fakeDisk();
    const { result, askNameClash } = run([outputItem('a', 'photo.png')], disk);
    expect(await result).toEqual({
      notice: {
        kind: 'info',
        message: '导出成功：已保存 1 张图片。\n保存文件夹：/home/u/Kelvadra\n文件名：photo_Kelvadra.jpg',
      },
      savedPath: '/home/u/Kelvadra/photo_Kelvadra.jpg',
    });
    expect(disk.fsPath.mkdir).toHaveBeenCalledWith('/home/u/Kelvadra', { recursive: true });
    expect(askNameClash).not.toHaveBeenCalled();
  });

  it.each([
    ['cancel', [], { kind: 'warning', message: '已取消导出。' }, undefined],
    ['rename', ['a_Kelvadra(1).jpg', 'b_Kelvadra.jpg'], { kind: 'info' }, '/out/b_Kelvadra.jpg'],
    ['overwrite', ['a_Kelvadra.jpg', 'b_Kelvadra.jpg'], { kind: 'info' }, '/out/b_Kelvadra.jpg'],
  ])('asks about the existing name only; %s writes %j', async (choice, names, notice, savedPath) => {
    const disk = fakeDisk(['/out/a_Kelvadra.jpg']);
    const items = [outputItem('1', 'a.jpg'), outputItem('2', 'b.jpg')];
    const { result, askNameClash } = run(items, disk, { choice, folder: '/out' });
    const outcome = await result;
    expect(askNameClash).toHaveBeenCalledWith(['a_Kelvadra.jpg']);
    expect(written(disk)).toEqual(names);
    expect(outcome.notice).toMatchObject(notice);
    expect(outcome.savedPath).toBe(savedPath);
  });

  // Equal names are numbered by list position before the folder is tested, so the
  // prompt lists files that really exist and overwriting replaces the same files.
  const a = (n) => (n ? `a_Kelvadra(${n}).jpg` : 'a_Kelvadra.jpg');
  const onDisk = (...numbers) => numbers.map((n) => `/out/${a(n)}`);
  const sameNames = (count) => ['a.png', 'a.jpg', 'a.gif', 'a.bmp'].slice(0, count).map((name, i) => outputItem(String(i), name));
  it.each([
    ['two equal names, nothing on disk', 2, [], 'cancel', null, [a(0), a(1)]],
    ['three equal names, nothing on disk', 3, [], 'cancel', null, [a(0), a(1), a(2)]],
    ['two equal names, the first on disk, overwritten', 2, onDisk(0), 'overwrite', [a(0)], [a(0), a(1)]],
    ['two equal names, both on disk, overwritten', 2, onDisk(0, 1), 'overwrite', [a(0), a(1)], [a(0), a(1)]],
    ['three equal names, a later number on disk', 3, onDisk(2), 'cancel', [a(2)], []],
    ['two equal names on disk, renamed', 2, onDisk(0, 1), 'rename', [a(0), a(1)], [a(2), a(3)]],
    ['two equal names, the first on disk, renamed', 2, onDisk(0), 'rename', [a(0)], [a(1), a(2)]],
  ])('numbers equal names by list position: %s', async (_, count, existing, choice, asked, names) => {
    const disk = fakeDisk(existing);
    const { result, askNameClash } = run(sameNames(count), disk, { choice, folder: '/out' });
    expect((await result).notice.kind).toBe(choice === 'cancel' && asked ? 'warning' : 'info');
    expect(askNameClash.mock.calls.map((call) => call[0])).toEqual(asked ? [asked] : []);
    expect(written(disk)).toEqual(names);
  });

  it('renames around a name that a later output bears', async () => {
    const disk = fakeDisk(['/out/a.jpg']);
    const items = [outputItem('1', 'a.jpg'), outputItem('2', 'a.png'), outputItem('3', 'a(1).jpg')];
    await run(items, disk, { choice: 'rename', folder: '/out', suffix: '' }).result;
    expect(written(disk)).toEqual(['a(2).jpg', 'a(3).jpg', 'a(1).jpg']);
  });

  // Each output's file stays apart from every other one's, and the notice counts what
  // is on disk: an output keeps its own name when only an equal one bears it later.
  it.each([
    ['past two numbers that later outputs bear', ['a.jpg', 'a.png', 'a(1).jpg', 'a(2).jpg'], [], 'cancel',
      ['a.jpg', 'a(3).jpg', 'a(1).jpg', 'a(2).jpg']],
    ['an equal later name does not move the first', ['x.jpg', 'x.png', 'y.jpg'], ['/out/y.jpg'], 'rename',
      ['x.jpg', 'x(1).jpg', 'y(1).jpg']],
  ])('writes every output to a file of its own: %s', async (_, sources, existing, choice, names) => {
    const disk = fakeDisk(existing);
    const items = sources.map((name, i) => outputItem(String(i), name));
    const outcome = await run(items, disk, { choice, folder: '/out', suffix: '' }).result;
    expect(written(disk)).toEqual(names);
    expect(disk.files.size).toBe(existing.length + sources.length);
    expect(outcome.notice.message).toContain(`已保存 ${sources.length} 张图片`);
  });

  it('skips a number that another output of the export bears', async () => {
    const disk = fakeDisk();
    const items = [outputItem('1', 'a.jpg'), outputItem('2', 'a.png'), outputItem('3', 'a(1).jpg')];
    await run(items, disk, { folder: '/out', suffix: '' }).result;
    expect(written(disk)).toEqual(['a.jpg', 'a(2).jpg', 'a(1).jpg']);
  });

  it('overwriting twice replaces the same two files', async () => {
    const disk = fakeDisk();
    const items = sameNames(2);
    for (let round = 0; round < 3; round += 1) {
      await run(items, disk, { choice: 'overwrite', folder: '/out' }).result;
    }
    expect([...disk.files.keys()]).toEqual(onDisk(0, 1));
    expect(disk.writeOutputFile).toHaveBeenCalledTimes(6);
  });

  it('stops at a failed write and leaves the saved path alone', async () => {
    const disk = fakeDisk([], { failWriteAt: 2 });
    const items = [outputItem('1', 'a.jpg'), outputItem('2', 'b.jpg'), outputItem('3', 'c.jpg')];
    const outcome = await run(items, disk, { folder: '/out' }).result;
    expect(written(disk)).toEqual(['a_Kelvadra.jpg', 'b_Kelvadra.jpg']);
    expect(outcome).toEqual({
      notice: { kind: 'error', message: '导出失败：写入文件失败: permission denied\n目标文件夹：/out' },
      savedPath: undefined,
    });
  });

  it('names the one output in its failure notice', async () => {
    const disk = fakeDisk([], { failWriteAt: 1 });
    const outcome = await run([outputItem('1', 'a.jpg')], disk, { folder: '/out' }).result;
    expect(outcome.notice.message).toBe('导出失败：写入文件失败: permission denied\n目标文件夹：/out\n文件名：a_Kelvadra.jpg');
  });

  it('logs a failing check and goes on writing', async () => {
    const disk = fakeDisk();
    disk.fsPath.exists.mockRejectedValue('路径不在允许范围内: /elsewhere');
    const { result, log } = run([outputItem('1', 'a.jpg')], disk, { folder: '/elsewhere' });
    expect((await result).notice.kind).toBe('info');
    expect(log).toHaveBeenCalledWith('检查文件覆盖时出错:', '路径不在允许范围内: /elsewhere');
  });

  // The names are those held when the request failed.
  it.each([
    // The second output's name exists, or was given to the first, and the pass did not
    // free it: it is left out rather than written over that file.
    ['the rename pass', onDisk(0, 1), `/out/${a(3)}`, 'rename', [a(2)]],
    ['the rename pass after giving a name', onDisk(0), `/out/${a(2)}`, 'rename', [a(1)]],
    ['the check of a numbered name', [], '/out/a_Kelvadra(1).jpg', 'cancel', ['a_Kelvadra.jpg', 'a_Kelvadra(1).jpg']],
  ])('logs an exists request failing in %s and goes on writing', async (_, existing, failing, choice, names) => {
    const disk = fakeDisk(existing, { failExistsOn: [failing] });
    const items = [outputItem('1', 'a.jpg'), outputItem('2', 'a.png')];
    const { result, log } = run(items, disk, { choice, folder: '/out' });
    expect((await result).notice.kind).toBe('info');
    expect(written(disk)).toEqual(names);
    expect(log).toHaveBeenCalledWith('检查文件覆盖时出错:', expect.stringMatching(/^路径不在允许范围内: /));
  });

  it('stops with an error when a rename finds no free name', async () => {
    const disk = fakeDisk();
    disk.fsPath.exists.mockResolvedValue(true);
    const outcome = await run([outputItem('1', 'a.jpg')], disk, { choice: 'rename', folder: '/out' }).result;
    expect(outcome.notice).toEqual({
      kind: 'error',
      message: '导出失败：无法为文件 a_Kelvadra.jpg 生成可用名称\n目标文件夹：/out\n文件名：a_Kelvadra.jpg',
    });
    expect(disk.writeOutputFile).not.toHaveBeenCalled();
  });

  it('outside the desktop window offers downloads without any test', async () => {
    const disk = fakeDisk();
    disk.writeOutputFile.mockResolvedValue(undefined);
    const items = [outputItem('1', 'a.jpg'), outputItem('2', 'b.png', '.png')];
    const outcome = await run(items, disk, { desktop: false }).result;
    expect(disk.fsPath.exists).not.toHaveBeenCalled();
    expect(written(disk)).toEqual(['a_Kelvadra.jpg', 'b_Kelvadra.png']);
    expect(outcome).toEqual({
      notice: { kind: 'info', message: '导出成功：已保存 2 张图片。\n保存文件夹：浏览器默认下载目录' },
      savedPath: '',
    });
  });
});
