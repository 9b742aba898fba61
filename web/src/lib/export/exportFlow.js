import { NoFreeNameError, findFreeName, numberEqualNames, outputFileName } from './outputNames.js';
import { failureText } from '../failureText.js';
import { readBytesAhead } from './bytesAhead.js';

export const BROWSER_FOLDER_TEXT = '浏览器默认下载目录';

export function buildNameTable(items, suffix) {
  return new Map(items.map((item) => [item.id, outputFileName(item.file.name, item.out.extension, suffix)]));
}

// Names for writing into a folder: equal ones told apart, so that none is written over
// another output of the same export.
function numberedNameTable(items, plainNames) {
  const numbered = numberEqualNames([...plainNames.values()]);
  return new Map(items.map((item, i) => [item.id, numbered[i]]));
}

async function ensureFolder(folder, { exists, mkdir }) {
  if (!(await exists(folder))) await mkdir(folder, { recursive: true });
}

// The names, in list order, that already exist in the folder (once per output bearing it).
export async function findClashes(items, names, folder, fsPath) {
  const clashes = [];
  for (const item of items) {
    await ensureFolder(folder, fsPath);
    const name = names.get(item.id);
    if (await fsPath.exists(await fsPath.join(folder, name))) clashes.push(name);
  }
  return clashes;
}

// Frees every name, starting again from the names before equal ones were numbered, so
// that two equal names next to an existing file become "(1)" and "(2)"; a name that a
// later output bears is left to it. `pass` gathers the ids whose names have been freed
// so far (`settled`) and the names given to them (`taken`).
export async function renameAll(items, names, plainNames, folder, fsPath, pass = { settled: new Set(), taken: new Set() }) {
  for (const [index, item] of items.entries()) {
    const own = plainNames.get(item.id);
    const borne = new Set(items.slice(index + 1).map((later) => plainNames.get(later.id)).filter((name) => name !== own));
    names.set(item.id, await findFreeName(own, folder, pass.taken, fsPath, borne));
    pass.settled.add(item.id);
  }
}

// Tests the names against the folder and settles clashes with the user; answers
// whether to go on writing and which outputs to leave out. Failing requests are
// logged and the writing goes on with the names held at that moment; only a rename
// that finds no free name stops it. When a failing request cuts the rename pass
// short, the outputs it did not reach whose names exist, or were given to an output
// it did reach, are left out: the user chose renaming, so no file is written over.
async function checkNames({ items, names, plainNames, folder, loadFsPath, askNameClash, log }) {
  const leftOut = new Set();
  let clashes = [];
  let pass = null;
  try {
    const fsPath = await loadFsPath();
    clashes = await findClashes(items, names, folder, fsPath);
    if (clashes.length > 0) {
      const choice = await askNameClash(clashes);
      if (choice === 'cancel') return { goOn: false, leftOut };
      if (choice === 'rename') {
        pass = { settled: new Set(), taken: new Set() };
        await renameAll(items, names, plainNames, folder, fsPath, pass);
        return { goOn: true, leftOut };
      }
    }
  } catch (error) {
    if (error instanceof NoFreeNameError) throw error;
    log('检查文件覆盖时出错:', error);
    if (pass) {
      for (const item of items) {
        const name = names.get(item.id);
        if (!pass.settled.has(item.id) && (clashes.includes(name) || pass.taken.has(name))) leftOut.add(item.id);
      }
    }
  }
  return { goOn: true, leftOut };
}

async function writeAll({ items, names, folder, writeOutputFile, single, noticeName, bytesOf }) {
  let lastPath = '';
  for (const item of items) {
    const name = names.get(item.id);
    const read = await bytesOf(item);
    const bytes = read instanceof Uint8Array ? read : new Uint8Array(read);
    const path = await writeOutputFile(name, bytes, folder);
    if (path) lastPath = path;
    if (single) noticeName = name;
  }
  return { lastPath, noticeName };
}

// From a filled name table to the end notice. Answers { notice, savedPath } where
// savedPath is undefined when `lastSavedPath` must stay as it was.
export async function exportOutputs({
  items,
  suffix,
  folder,
  desktop,
  loadFsPath,
  askNameClash,
  writeOutputFile,
  log = console.error,
}) {
  const folderText = folder || BROWSER_FOLDER_TEXT;
  const plainNames = buildNameTable(items, suffix);
  const names = desktop ? numberedNameTable(items, plainNames) : plainNames;
  const single = items.length === 1;
  const failed = (error) => {
    let message = `导出失败：${failureText(error)}\n目标文件夹：${folderText}`;
    if (single) message += `\n文件名：${names.get(items[0].id)}`;
    return { notice: { kind: 'error', message }, savedPath: undefined };
  };
  let toWrite = items;
  const ahead = readBytesAhead(items.map((item) => item.outBlob));
  const position = new Map(items.map((item, index) => [item.id, index]));
  try {
    if (desktop) {
      const { goOn, leftOut } = await checkNames({ items, names, plainNames, folder, loadFsPath, askNameClash, log });
      if (!goOn) return { notice: { kind: 'warning', message: '已取消导出。' }, savedPath: undefined };
      toWrite = items.filter((item) => !leftOut.has(item.id));
    }
    const { lastPath, noticeName } = await writeAll({
      items: toWrite,
      names,
      folder,
      writeOutputFile,
      single,
      noticeName: single ? names.get(items[0].id) : '',
      bytesOf: (item) => ahead.take(position.get(item.id)),
    });
    let message = `导出成功：已保存 ${toWrite.length} 张图片。\n保存文件夹：${folderText}`;
    if (single) message += `\n文件名：${noticeName}`;
    return { notice: { kind: 'info', message }, savedPath: lastPath };
  } catch (error) {
    return failed(error);
  } finally {
    ahead.stop();
  }
}
