// Path helpers answered by the native side.
import { invoke } from './core.js';

export async function homeDir() {
  return invoke('path.known_folder', { folder: 'home' });
}

export async function join(...parts) {
  return invoke('path.join', { paths: parts });
}

export async function basename(path) {
  return invoke('path.basename', { path });
}
