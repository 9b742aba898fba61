import { useCallback, useRef, useState } from 'react';
import { isImageFile, makeListItem, releaseItemUrls } from '../lib/imageItem.js';
import { inDecodingSlot } from '../lib/decodingSlots.js';
import { withTurnsPaused } from '../lib/compression/pageTurns.js';

const makeItem = (file) => inDecodingSlot(() => makeListItem(file));

// The list with a mirror of its latest value, so that every change (and the release
// of the object URLs it drops) works on the list of the moment.
export function useImageList({ onCleared }) {
  const [imageList, setImageList] = useState([]);
  const listRef = useRef(imageList);
  const [previewId, setPreviewId] = useState(null);
  const [previewSide, setPreviewSide] = useState('orig');
  const previewRef = useRef(previewId);
  previewRef.current = previewId;

  const updateList = useCallback((change) => {
    listRef.current = change(listRef.current);
    setImageList(listRef.current);
  }, []);

  const appendItems = useCallback((items) => updateList((list) => [...list, ...items]), [updateList]);

  const addFiles = useCallback(
    async (files) => {
      const images = files.filter(isImageFile);
      if (images.length === 0) return;
      // Photos being added go before the drawing of a run under way.
      const settled = await withTurnsPaused(() => Promise.allSettled(images.map((file) => makeItem(file))));
      const made = settled.filter((s) => s.status === 'fulfilled').map((s) => s.value);
      if (made.length < settled.length) {
        made.forEach(releaseItemUrls);
        return;
      }
      appendItems(made);
    },
    [appendItems],
  );

  const closePreview = useCallback(() => {
    setPreviewId(null);
    setPreviewSide('orig');
  }, []);

  const openPreview = useCallback((item, side = 'orig') => {
    setPreviewId(item.id);
    setPreviewSide(side === 'out' && !item.out ? 'orig' : side);
  }, []);

  const removeItem = useCallback(
    (id) => {
      const item = listRef.current.find((entry) => entry.id === id);
      if (!item) return;
      updateList((list) => list.filter((entry) => entry.id !== id));
      releaseItemUrls(item);
      if (previewRef.current === id) closePreview();
    },
    [updateList, closePreview],
  );

  const clearList = useCallback(() => {
    listRef.current.forEach(releaseItemUrls);
    updateList(() => []);
    onCleared();
  }, [updateList, onCleared]);

  const previewItem = imageList.find((item) => item.id === previewId) ?? null;

  return {
    imageList,
    listRef,
    updateList,
    appendItems,
    addFiles,
    removeItem,
    clearList,
    previewItem,
    previewSide,
    setPreviewSide,
    openPreview,
    closePreview,
  };
}
