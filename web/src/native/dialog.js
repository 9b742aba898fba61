// Native dialogs: the folder picker and the message box.
import { invoke } from './core.js';

// With { directory: true, multiple: false }: the picked folder's path, or
// null when the user cancels. A picked folder becomes reachable by the
// file commands (the folder and the entries directly in it) for this run.
export async function open(options = {}) {
  return invoke('dialog.open', {
    directory: options.directory === true,
    multiple: options.multiple === true,
  });
}

// A native message box titled with the product name; resolves when it closes.
export async function message(text) {
  return invoke('dialog.message', { message: String(text) });
}
