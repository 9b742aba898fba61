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
    // Messages with a type ask a worker for an encoding; the others let its pixels go.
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

export function startRun(app, { sequential }) {
  return app.runInPage((one) => {
    window.kelvadraSequentialEncoding = one;
    Object.assign(window.__bench, { encodings: 0, outputs: [], capturing: true });
  }, sequential);
}

// The run's encodings and a digest (FNV-1a and size) of each output, in list order.
export function finishRun(app) {
  return app.runInPage(async () => {
    const bench = window.__bench;
    bench.capturing = false;
    const digests = [];
    for (const blob of bench.outputs) {
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let hash = 0x811c9dc5;
      for (let i = 0; i < bytes.length; i += 1) hash = Math.imul(hash ^ bytes[i], 0x01000193) >>> 0;
      digests.push(`${bytes.length}:${hash.toString(16)}`);
    }
    bench.outputs = [];
    delete window.kelvadraSequentialEncoding;
    return { encodings: bench.encodings, digests };
  });
}
