// Runs `work` over the items with at most `limit` at once and gives the results in
// item order. The first failure rejects at once and starts no further item; items
// already at work finish unseen.
export function runLimited(items, limit, work) {
  return new Promise((resolve, reject) => {
    const results = new Array(items.length);
    let next = 0;
    let done = 0;
    let failed = false;
    const startNext = () => {
      if (failed || next >= items.length) return;
      const index = next;
      next += 1;
      Promise.resolve()
        .then(() => work(items[index], index))
        .then(
          (result) => {
            if (failed) return;
            results[index] = result;
            done += 1;
            if (done === items.length) resolve(results);
            else startNext();
          },
          (error) => {
            if (failed) return;
            failed = true;
            reject(error);
          },
        );
    };
    if (items.length === 0) {
      resolve(results);
      return;
    }
    for (let i = 0; i < Math.min(limit, items.length); i += 1) startNext();
  });
}


// `work` with at most `limit` calls under way at once; further calls wait their turn,
// in the order made.
export function limitedCalls(limit, work) {
  let active = 0;
  const waiting = [];
  const startNext = () => {
    if (active >= limit || waiting.length === 0) return;
    active += 1;
    const { args, resolve, reject } = waiting.shift();
    Promise.resolve()
      .then(() => work(...args))
      .then(resolve, reject)
      .finally(() => {
        active -= 1;
        startNext();
      });
  };
  return (...args) =>
    new Promise((resolve, reject) => {
      waiting.push({ args, resolve, reject });
      startNext();
    });
}
