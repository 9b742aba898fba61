import { defaultOutputFolder, loadNativeServices, loadPath } from '../nativeServices.js';

function offerDownload(name, bytes) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  URL.revokeObjectURL(url);
}

// Writes one output into the folder (desktop) and answers its path, or offers it as a
// download (browser) and answers nothing.
export async function writeOutputFile(name, bytes, folder, desktop) {
  if (!desktop) {
    offerDownload(name, bytes);
    return undefined;
  }
  const native = await loadNativeServices();
  const path = await loadPath();
  const target = folder || (await defaultOutputFolder());
  if (!(await native.exists(target))) await native.mkdir(target, { recursive: true });
  const filePath = await path.join(target, name);
  await native.writeFile(filePath, bytes);
  return filePath;
}

// The file operations of the checking step.
export async function loadFsPath() {
  const path = await loadPath();
  const native = await loadNativeServices();
  return { exists: native.exists, mkdir: native.mkdir, join: path.join };
}
