// The PNGs of row thumbnails, serialised in a worker of their own (started on first use
// and ended once it has had nothing to do for a while). `encode(bitmap)` hands the
// bitmap over and resolves with the worker's PNG, null when its canvas yields none, or
// undefined when the worker could not do it (it failed to start or broke down), so that
// the caller can serialise on the page instead.
export function createThumbnailEncoder(startWorker, { idleMs = 2000 } = {}) {
  let worker = null;
  let idleTimer = null;
  let nextId = 1;
  const waiting = new Map();

  const stop = () => {
    clearTimeout(idleTimer);
    idleTimer = null;
    worker?.terminate();
    worker = null;
  };
  const brokeDown = () => {
    stop();
    const failed = [...waiting.values()];
    waiting.clear();
    failed.forEach((resolve) => resolve(undefined));
  };
  const settle = ({ data }) => {
    const resolve = waiting.get(data?.id);
    if (!resolve) return;
    waiting.delete(data.id);
    resolve(data.png instanceof Blob ? data.png : null);
    if (waiting.size === 0) idleTimer = setTimeout(stop, idleMs);
  };
  const started = () => {
    if (worker) return worker;
    worker = startWorker();
    worker.onmessage = settle;
    worker.onerror = (event) => {
      event.preventDefault?.();
      brokeDown();
    };
    worker.onmessageerror = brokeDown;
    return worker;
  };

  return {
    encode(bitmap) {
      clearTimeout(idleTimer);
      idleTimer = null;
      return new Promise((resolve) => {
        const id = nextId;
        nextId += 1;
        try {
          const to = started();
          waiting.set(id, resolve);
          to.postMessage({ id, bitmap }, [bitmap]);
        } catch {
          waiting.delete(id);
          if (waiting.size === 0) stop();
          resolve(undefined);
        }
      });
    },
  };
}

export function thumbnailWorkersAvailable() {
  return typeof Worker === 'function' && typeof OffscreenCanvas === 'function'
    && typeof OffscreenCanvas.prototype.transferToImageBitmap === 'function';
}

export const thumbnailEncoder = createThumbnailEncoder(
  () => new Worker(new URL('../../workers/thumbnail.worker.js', import.meta.url)),
);
