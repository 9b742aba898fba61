import { NoFreeNameError, findFreeName, outputFileName } from './outputNames.js';
import { failureText } from './failureText.js';

export const BROWSER_FOLDER_TEXT = '浏览器默认下载目录';

export function buildNameTable(items, suffix) {
  return new Map(items.map((item) => [item.id, outputFileName(item.file.name, item.out.extension, suffix)]));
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

// `settled` gathers the ids whose names the pass has freed so far.
export async function renameAll(items, names, folder, fsPath, settled = new Set()) {
  const taken = new Set();
  for (const item of items) {
    names.set(item.id, await findFreeName(names.get(item.id), folder, taken, fsPath));
    settled.add(item.id);
  }
}

// Outputs of one export that share a name would be written over each other: every
// later bearer of a name gets the first free "(n)" name, which no other output of
// this export bears and no file in the folder has.
export async function separateEqualNames(items, names, folder, fsPath) {
  const taken = new Set(names.values());
  const seen = new Set();
  for (const item of items) {
    const name = names.get(item.id);
    if (seen.has(name)) {
      names.set(item.id, await findFreeName(name, folder, taken, fsPath));
    } else {
      seen.add(name);
    }
  }
}

// Tests the names against the folder and settles clashes with the user; answers
// whether to go on writing and which outputs to leave out. Failing requests are
// logged and the writing goes on with the names held at that moment; only a rename
// that finds no free name stops it. When a failing request cuts the rename pass
// short, the outputs it did not reach whose names exist are left out: the user
// chose renaming, so no existing file is written over.
async function checkNames({ items, names, folder, loadFsPath, askNameClash, log }) {
  const leftOut = new Set();
  let clashes = [];
  let settled = null;
  try {
    const fsPath = await loadFsPath();
    clashes = await findClashes(items, names, folder, fsPath);
    if (clashes.length > 0) {
      const choice = await askNameClash(clashes);
      if (choice === 'cancel') return { goOn: false, leftOut };
      if (choice === 'rename') {
        settled = new Set();
        await renameAll(items, names, folder, fsPath, settled);
        return { goOn: true, leftOut };
      }
    }
    await separateEqualNames(items, names, folder, fsPath);
  } catch (error) {
    if (error instanceof NoFreeNameError) throw error;
    log('检查文件覆盖时出错:', error);
    if (settled) {
      for (const item of items) {
        if (!settled.has(item.id) && clashes.includes(names.get(item.id))) leftOut.add(item.id);
      }
    }
  }
  return { goOn: true, leftOut };
}

async function writeAll({ items, names, folder, writeOutputFile, single, noticeName }) {
  let lastPath = '';
  for (const item of items) {
    const name = names.get(item.id);
    const bytes = new Uint8Array(await item.outBlob.arrayBuffer());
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
  const names = buildNameTable(items, suffix);
  const single = items.length === 1;
  const failed = (error) => {
    let message = `导出失败：${failureText(error)}\n目标文件夹：${folderText}`;
    if (single) message += `\n文件名：${names.get(items[0].id)}`;
    return { notice: { kind: 'error', message }, savedPath: undefined };
  };
  let toWrite = items;
  try {
    if (desktop) {
      const { goOn, leftOut } = await checkNames({ items, names, folder, loadFsPath, askNameClash, log });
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
    });
    let message = `导出成功：已保存 ${toWrite.length} 张图片。\n保存文件夹：${folderText}`;
    if (single) message += `\n文件名：${noticeName}`;
    return { notice: { kind: 'info', message }, savedPath: lastPath };
  } catch (error) {
    return failed(error);
  }
}
