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

// A large photo's decoded source and canvas take tens of megabytes each, and the web
// view serialises canvases one at a time anyway: one item at work is both the
// fastest and the leanest (measured with 4000×3000 photos against two and all at once).
export const ITEMS_AT_WORK = 1;
