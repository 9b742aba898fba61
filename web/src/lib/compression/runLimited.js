// Runs `work` over the items with at most `limit` at once and gives the results in
// item order. With `weigh`, an item also waits while the weights of the items at work
// and its own would exceed `budget` (an item always starts when none is at work). The
// first failure rejects at once and starts no further item; items already at work
// finish unseen.
export function runLimited(items, limit, work, { weigh = () => 0, budget = Infinity } = {}) {
  return new Promise((resolve, reject) => {
    const results = new Array(items.length);
    let next = 0;
    let done = 0;
    let failed = false;
    let active = 0;
    let weight = 0;
    const startNext = () => {
      if (failed || next >= items.length || active >= limit) return;
      const itemWeight = weigh(items[next]);
      if (active > 0 && weight + itemWeight > budget) return;
      const index = next;
      next += 1;
      active += 1;
      weight += itemWeight;
      Promise.resolve()
        .then(() => work(items[index], index))
        .then(
          (result) => {
            if (failed) return;
            results[index] = result;
            done += 1;
            active -= 1;
            weight -= itemWeight;
            if (done === items.length) resolve(results);
            else startNext();
          },
          (error) => {
            if (failed) return;
            failed = true;
            reject(error);
          },
        );
      startNext();
    };
    if (items.length === 0) {
      resolve(results);
      return;
    }
    startNext();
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
