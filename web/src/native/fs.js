// File commands, each limited to the window's file-system scope.
import { invoke, invokeBytes } from './core.js';

export async function exists(path) {
  return invoke('fs.exists', { path });
}

export async function mkdir(path, options = {}) {
  return invoke('fs.mkdir', { path, recursive: options.recursive === true });
}

// The file's bytes as a Uint8Array.
export async function readFile(path) {
  return new Uint8Array(await invokeBytes('fs.read_file', { path }));
}

// Creates or replaces the file with these bytes (a Uint8Array).
export async function writeFile(path, data) {
  const bytes = data instanceof Uint8Array ? data : new Uint8Array(data);
  return invokeBytes('fs.write_file', { path }, bytes);
}
