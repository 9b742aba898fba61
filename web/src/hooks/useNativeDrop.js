import { useCallback, useEffect, useRef } from 'react';
import { isDesktopApp } from '../native/core.js';
import { loadFs, loadPath, loadWebview } from '../lib/nativeServices.js';
import { makeListItem, mimeFromName, releaseItemUrls } from '../lib/imageItem.js';
import { failureText } from '../lib/failureText.js';
import { withTurnsPaused } from '../lib/compression/pageTurns.js';

// Reads the dropped files one after another; the drop is added whole or not at all.
export async function readDroppedFiles(paths) {
  const made = [];
  try {
    const [fs, path] = [await loadFs(), await loadPath()];
    for (const filePath of paths) {
      const bytes = await fs.readFile(filePath);
      const name = await path.basename(filePath);
      const file = new File([bytes], name, { type: mimeFromName(filePath) });
      made.push(await makeListItem(file));
    }
    return made;
  } catch (error) {
    made.forEach(releaseItemUrls);
    throw error;
  }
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
