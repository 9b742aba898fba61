// What the benchmark watches inside the page: every canvas encoding (on the page's
// thread or handed to a worker) and the outputs a run puts into the list.

// Installed once per program run, before the first compression.
export function installProbes(app) {
  return app.runInPage(() => {
    window.__bench = { encodings: 0, outputs: [], capturing: false };
    const toBlob = HTMLCanvasElement.prototype.toBlob;
    HTMLCanvasElement.prototype.toBlob = function counted(...args) {
      window.__bench.encodings += 1;
      return toBlob.apply(this, args);
    };
    // Messages with a type ask a worker for an encoding; the others hand it a band.
    const post = Worker.prototype.postMessage;
    Worker.prototype.postMessage = function counted(message, ...rest) {
      if (message?.type) window.__bench.encodings += 1;
      return post.call(this, message, ...rest);
    };
    // A run's outputs get their object URLs in list order when the run puts them in place.
    const createObjectURL = URL.createObjectURL;
    URL.createObjectURL = (blob) => {
      if (window.__bench.capturing && !(blob instanceof File)) window.__bench.outputs.push(blob);
      return createObjectURL.call(URL, blob);
    };
  });
}

// A 50 ms timer runs through the run: the gaps between its ticks are the time the page's
// script thread was held and input waited.
export function startRun(app, { sequential }) {
  return app.runInPage((one) => {
    window.kelvadraSequentialEncoding = one;
    const ticks = [performance.now()];
    const timer = setInterval(() => ticks.push(performance.now()), 50);
    Object.assign(window.__bench, { encodings: 0, outputs: [], capturing: true, ticks, timer });
  }, sequential);
}

// The timer's gaps over 100 ms: the longest, how many passed 250 ms, and the share of
// the run they took.
export function gapFigures(ticks) {
  const gaps = ticks.slice(1).map((t, i) => t - ticks[i]);
  const span = ticks[ticks.length - 1] - ticks[0];
  const over = (ms) => gaps.filter((g) => g > ms);
  const lost = over(100).reduce((sum, g) => sum + g, 0);
  return {
    longestMs: Math.max(0, ...gaps),
    over250: over(250).length,
    lostShare: span > 0 ? lost / span : 0,
  };
}

// The run's encodings and a digest (FNV-1a and size) of each output, in list order.
export function finishRun(app) {
  return app.runInPage(async () => {
    const bench = window.__bench;
    bench.capturing = false;
    clearInterval(bench.timer);
    bench.ticks.push(performance.now());
    const digests = [];
    for (const blob of bench.outputs) {
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let hash = 0x811c9dc5;
      for (let i = 0; i < bytes.length; i += 1) hash = Math.imul(hash ^ bytes[i], 0x01000193) >>> 0;
      digests.push(`${bytes.length}:${hash.toString(16)}`);
    }
    bench.outputs = [];
    delete window.kelvadraSequentialEncoding;
    return { encodings: bench.encodings, digests, ticks: bench.ticks };
  });
}
