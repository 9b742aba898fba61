// The last extension: a dot and one or more characters other than "." and "/" at the end.
const LAST_EXTENSION = /\.[^./]+$/;

function sourceExtension(name) {
  const match = LAST_EXTENSION.exec(name);
  return match ? match[0] : '';
}

export function baseName(name) {
  return name.slice(0, name.length - sourceExtension(name).length);
}

const EXTENSIONS_OF_FORMAT = {
  jpg: ['.jpg', '.jpeg'],
  png: ['.png'],
};

// The extension of an output, fixed when it is encoded. "origin" keeps the source's
// own extension (and its letter case), or its lack of one; an extension that names
// another format than the encoded one gives way to the encoded format's.
export function outputExtension(sourceName, formatSetting, encodedFormat) {
  if (formatSetting === 'origin') {
    const own = sourceExtension(sourceName);
    if (own === '' || EXTENSIONS_OF_FORMAT[encodedFormat].includes(own.toLowerCase())) return own;
  }
  return `.${encodedFormat}`;
}

export function outputFileName(sourceName, extension, suffix) {
  return `${baseName(sourceName)}${suffix}${extension}`;
}

// Split for renaming: at the last dot, unless the name has none or starts with it.
export function splitExtension(name) {
  const dot = name.lastIndexOf('.');
  if (dot <= 0) return { base: name, extension: '' };
  return { base: name.slice(0, dot), extension: name.slice(dot) };
}

export const MAX_RENAME_COUNTER = 100000;

// Outputs of one export that share a name would be written over each other. By list
// position, the first bearer keeps the name and each later one takes the first
// "base(n).ext" that no output of the export bears or was given. The folder plays no
// part, so exporting the same list again gives the same names.
export function numberEqualNames(names) {
  const used = new Set(names);
  const seen = new Set();
  return names.map((name) => {
    if (!seen.has(name)) {
      seen.add(name);
      return name;
    }
    const { base, extension } = splitExtension(name);
    let n = 1;
    while (used.has(`${base}(${n})${extension}`)) n += 1;
    const numbered = `${base}(${n})${extension}`;
    used.add(numbered);
    return numbered;
  });
}

// Every "(n)" name below the counter's bound is taken; unlike a failed request, this
// stops the export, as renaming was chosen so as not to write over a file.
export class NoFreeNameError extends Error {}

// The first name, the given one or "base(n).ext", that is neither chosen already in
// this export, nor borne by an output still to be named, nor present in the folder; it
// is added to `takenNames`.
export async function findFreeName(name, folder, takenNames, { exists, join }, borneNames = new Set()) {
  const isFree = async (candidate) =>
    !takenNames.has(candidate) && !borneNames.has(candidate) && !(await exists(await join(folder, candidate)));
  const take = (candidate) => {
    takenNames.add(candidate);
    return candidate;
  };
  if (await isFree(name)) return take(name);
  const { base, extension } = splitExtension(name);
  for (let n = 1; n < MAX_RENAME_COUNTER; n += 1) {
    const candidate = `${base}(${n})${extension}`;
    if (await isFree(candidate)) return take(candidate);
  }
  throw new NoFreeNameError(`无法为文件 ${name} 生成可用名称`);
}
