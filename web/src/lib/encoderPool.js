// Dedicated workers, each serving one item at a time: `acquire` gives a free worker's
// lane (starting a worker while fewer than `size` run, else waiting for one to be
// released); the lane serialises one candidate at a time.
export function createEncoderPool(size, startWorker) {
  const idle = [];
  const all = [];
  const waitingForLane = [];
  const unanswered = new Set();

  const laneOf = (worker) => ({
    encode(bitmap, type, quality) {
      return new Promise((resolve, reject) => {
        const task = { bitmap, reject };
        unanswered.add(task);
        const settle = (done) => {
          unanswered.delete(task);
          done();
        };
        worker.onmessage = ({ data }) => settle(() => resolve(data ?? null));
        worker.onerror = (event) => {
          event.preventDefault?.();
          settle(() => reject(new Error('图片编码失败')));
        };
        const message = { bitmap, type, quality };
        if (bitmap) worker.postMessage(message, [bitmap]);
        else worker.postMessage(message);
      });
    },
    release() {
      worker.postMessage({ type: null });
      const next = waitingForLane.shift();
      if (next) next.resolve(laneOf(worker));
      else idle.push(worker);
    },
  });

  return {
    acquire() {
      if (idle.length > 0) return Promise.resolve(laneOf(idle.pop()));
      if (all.length < size) {
        const worker = startWorker();
        all.push(worker);
        return Promise.resolve(laneOf(worker));
      }
      return new Promise((resolve, reject) => waitingForLane.push({ resolve, reject }));
    },
    // Ends the workers and with them whatever memory they still hold; whatever is not
    // answered yet fails.
    close() {
      all.forEach((worker) => worker.terminate());
      all.length = 0;
      idle.length = 0;
      const failed = [...unanswered, ...waitingForLane.splice(0)];
      unanswered.clear();
      failed.forEach((task) => task.reject(new Error('图片编码失败')));
    },
  };
}
