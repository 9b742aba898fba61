// The web view's native drag-and-drop events: enter (paths, position),
// over (position), drop (paths, position) and leave. Paths are absolute;
// a dropped file (or folder, with everything in it) becomes readable.
import { listen } from './core.js';

export async function onDragDropEvent(handler) {
  return listen('drag-drop', handler);
}
