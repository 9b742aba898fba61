// Dedicated workers, each serving one item: `acquire` gives a lane on a new worker while
// fewer than `size` are at work, else waits for one to be released; the lane sends one
// message at a time (with what it hands over) and resolves with the worker's answer, or
// posts one that gets none (the worker takes its messages in order). A
// released lane's worker is ended: with it go the pixels it held and the images it
// encoded, which a worker's small heap would otherwise keep until a collection that
// seldom comes.
export function createEncoderPool(size, startWorker) {
  const all = [];
  const waitingForLane = [];
  const unanswered = new Set();

  const laneOf = (worker) => ({
    post(message, transfer = []) {
      worker.postMessage(message, transfer);
    },
    send(message, transfer = []) {
      return new Promise((resolve, reject) => {
        const task = { reject };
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
        worker.postMessage(message, transfer);
      });
    },
    release() {
      worker.terminate();
      const at = all.indexOf(worker);
      if (at < 0) return;
      all.splice(at, 1);
      const next = waitingForLane.shift();
      if (next) next.resolve(newLane());
    },
  });

  function newLane() {
    const worker = startWorker();
    all.push(worker);
    return laneOf(worker);
  }

  return {
    acquire() {
      if (all.length < size) return Promise.resolve(newLane());
      return new Promise((resolve, reject) => waitingForLane.push({ resolve, reject }));
    },
    // Ends the workers and with them whatever memory they still hold; whatever is not
    // answered yet fails.
    close() {
      all.forEach((worker) => worker.terminate());
      all.length = 0;
      const failed = [...unanswered, ...waitingForLane.splice(0)];
      unanswered.clear();
      failed.forEach((task) => task.reject(new Error('图片编码失败')));
    },
  };
}
