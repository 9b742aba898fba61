import { useCallback, useEffect, useRef } from 'react';
import { isDesktopApp } from '../native/core.js';
import { loadFs, loadPath, loadWebview } from '../lib/nativeServices.js';
import { completeListItem, mimeFromName, releaseItemUrls } from '../lib/imageItem.js';
import { decodeImage } from '../lib/compression/decodeImage.js';
import { DECODINGS_AT_ONCE, inDecodingSlot } from '../lib/decodingSlots.js';
import { failureText } from '../lib/failureText.js';
import { withTurnsPaused } from '../lib/compression/pageTurns.js';

// Loaded photos that may wait for a decoding slot while further files are read: each
// holds only its file's bytes until its slot comes, and the reading need not stop
// whenever the slots fall behind for a moment.
const LOADED_AHEAD = DECODINGS_AT_ONCE;

// Reads and decodes the dropped files one after another, in drop order; their rows'
// thumbnails are made alongside, in the decoding slots that picks use too. The drop is
// added whole or not at all. A failure is reported once every thumbnail under way has
// settled, as the failure of the first file in drop order that failed: the same answer
// as if each file had waited for the one before.
export async function readDroppedFiles(paths) {
  const making = [];
  const unsettled = new Set();
  let thumbnailFailed = false;
  let stopped = null;
  try {
    const [fs, path] = [await loadFs(), await loadPath()];
    for (const filePath of paths) {
      // A file is read only when few of the loaded ones still wait for their thumbnail.
      while (unsettled.size >= DECODINGS_AT_ONCE + LOADED_AHEAD) await Promise.race(unsettled);
      if (thumbnailFailed) break;
      const bytes = await fs.readFile(filePath);
      const name = await path.basename(filePath);
      const file = new File([bytes], name, { type: mimeFromName(filePath) });
      // The File holds a copy of the bytes: their buffer is let go now rather than at a
      // collection, and the next read's buffer can take its memory.
      bytes.buffer.transfer?.(0);
      const image = await decodeImage(file);
      const item = inDecodingSlot(() => completeListItem(file, image));
      const settled = item
        .then(() => {}, () => { thumbnailFailed = true; })
        .finally(() => unsettled.delete(settled));
      unsettled.add(settled);
      making.push(item);
    }
  } catch (error) {
    stopped = { error };
  }
  const results = await Promise.allSettled(making);
  const failure = results.find((result) => result.status === 'rejected');
  if (failure || stopped) {
    results.forEach((result) => result.status === 'fulfilled' && releaseItemUrls(result.value));
    throw failure ? failure.reason : stopped.error;
  }
  return results.map((result) => result.value);
}

// Native drops concern the whole window: the zone lights up wherever files are dragged.
export function useNativeDrop({ appendItems, setDragActive }) {
  const addDroppedPaths = useCallback(
    async (paths) => {
      if (!isDesktopApp() || !paths || paths.length === 0) return;
      try {
        // Photos being added go before the drawing of a run under way.
        appendItems(await withTurnsPaused(() => readDroppedFiles(paths)));
      } catch (error) {
        alert(`读取拖拽文件失败：${failureText(error)}`);
      }
    },
    [appendItems],
  );

  const handlerRef = useRef(null);
  handlerRef.current = (event) => {
    if (event.type === 'enter' || event.type === 'over') setDragActive(true);
    else if (event.type === 'leave') setDragActive(false);
    else if (event.type === 'drop') {
      setDragActive(false);
      addDroppedPaths(event.paths);
    }
  };

  useEffect(() => {
    if (!isDesktopApp()) return undefined;
    let ended = false;
    let unlisten = null;
    loadWebview()
      .then((webview) => webview.onDragDropEvent((event) => handlerRef.current(event)))
      .then((stop) => {
        if (ended) stop();
        else unlisten = stop;
      })
      .catch(() => {});
    return () => {
      ended = true;
      if (unlisten) unlisten();
    };
  }, []);

  return addDroppedPaths;
}
