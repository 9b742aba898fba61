// Dedicated workers that serialise bitmaps, each one task at a time; tasks beyond the
// workers wait their turn. `startWorker` makes one worker; they start on first use.
export function createEncoderPool(size, startWorker) {
  const idle = [];
  const all = [];
  const waiting = [];
  const busy = new Map();

  const finish = (worker) => {
    busy.delete(worker);
    const next = waiting.shift();
    if (next) run(worker, next);
    else idle.push(worker);
  };

  function run(worker, task) {
    busy.set(worker, task);
    worker.onmessage = ({ data }) => {
      finish(worker);
      task.resolve(data ?? null);
    };
    worker.onerror = (event) => {
      event.preventDefault?.();
      finish(worker);
      task.reject(new Error('图片编码失败'));
    };
    worker.postMessage({ bitmap: task.bitmap, type: task.type, quality: task.quality }, [task.bitmap]);
  }

  const workerFor = () => {
    if (idle.length > 0) return idle.pop();
    if (all.length >= size) return null;
    const worker = startWorker();
    all.push(worker);
    return worker;
  };

  return {
    encode(bitmap, type, quality) {
      return new Promise((resolve, reject) => {
        const task = { bitmap, type, quality, resolve, reject };
        const worker = workerFor();
        if (worker) run(worker, task);
        else waiting.push(task);
      });
    },
    // Ends the workers and with them whatever memory they still hold; tasks not yet
    // answered fail.
    close() {
      all.forEach((worker) => worker.terminate());
      const unanswered = [...busy.values(), ...waiting];
      all.length = 0;
      idle.length = 0;
      waiting.length = 0;
      busy.clear();
      unanswered.forEach((task) => {
        task.bitmap.close?.();
        task.reject(new Error('图片编码失败'));
      });
    },
  };
}
