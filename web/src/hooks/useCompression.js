import { useCallback, useRef, useState } from 'react';
import { compressItem } from '../lib/compression/compression.js';
import { PIXELS_AT_WORK, startEncoding } from '../lib/compression/encodingMode.js';
import { runLimited } from '../lib/compression/runLimited.js';
import { withOutput } from '../lib/imageItem.js';
import { failureText } from '../lib/failureText.js';

// Puts a run's outputs into the list of the moment, by id: items removed meanwhile
// are skipped and items added meanwhile stay untouched.
function placeOutputs(list, started, outputs) {
  const byId = new Map(started.map((item, index) => [item.id, outputs[index]]));
  const released = [];
  const next = list.map((item) => {
    const output = byId.get(item.id);
    if (!output) return item;
    if (item.out) released.push(item.out.url);
    return withOutput(item, output);
  });
  return { next, released };
}

export function useCompression({ listRef, updateList, settings }) {
  const [compressing, setCompressing] = useState(false);
  const compressingRef = useRef(false);

  const startCompression = useCallback(async () => {
    const started = listRef.current;
    if (started.length === 0 || compressingRef.current) return;
    compressingRef.current = true;
    setCompressing(true);
    const taken = { ...settings };
    const encoding = startEncoding();
    const compressOne = async (item) => {
      const encoder = await encoding.encoderForItem(item.file);
      try {
        return await compressItem(item, taken, encoder.encode);
      } finally {
        encoder.release();
      }
    };
    try {
      const outputs = await runLimited(started, encoding.itemsAtWork, compressOne, {
        weigh: (item) => item.orig.w * item.orig.h,
        budget: PIXELS_AT_WORK,
      });
      let released = [];
      updateList((list) => {
        const placed = placeOutputs(list, started, outputs);
        released = placed.released;
        return placed.next;
      });
      released.forEach((url) => URL.revokeObjectURL(url));
    } catch (error) {
      alert(`压缩失败：${failureText(error)}`);
    } finally {
      encoding.close();
      compressingRef.current = false;
      setCompressing(false);
    }
  }, [listRef, updateList, settings]);

  return { compressing, compressingRef, startCompression };
}
