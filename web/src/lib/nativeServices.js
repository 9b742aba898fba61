import { isDesktopApp } from '../native/core.js';

// The bindings other than core are loaded on first use, each as a chunk of its own.
export const loadDialog = () => import('../native/dialog.js');
export const loadFs = () => import('../native/fs.js');
export const loadPath = () => import('../native/path.js');
export const loadWebview = () => import('../native/webview.js');

let services = null;

// The dialog and file-system operations, loaded once per page; a failed load keeps
// nothing, so the next call tries again.
export async function loadNativeServices() {
  if (!isDesktopApp()) return null;
  if (services) return services;
  const dialog = await loadDialog();
  const fs = await loadFs();
  services = {
    open: dialog.open,
    exists: fs.exists,
    mkdir: fs.mkdir,
    writeFile: fs.writeFile,
  };
  return services;
}

export function forgetNativeServicesForTests() {
  services = null;
}

export async function pickFolder() {
  const native = await loadNativeServices();
  if (!native) return null;
  const answer = await native.open({ directory: true, multiple: false });
  if (!answer || Array.isArray(answer)) return null;
  return answer;
}

export const DEFAULT_FOLDER_NAME = 'Kelvadra';

export async function defaultOutputFolder() {
  const path = await loadPath();
  return path.join(await path.homeDir(), DEFAULT_FOLDER_NAME);
}
