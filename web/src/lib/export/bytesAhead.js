// Reads the outputs' bytes from their blobs ahead of the writing, so that the page
// never waits for a read between two writes: one read at a time, in list order, from
// the moment the export starts (the checks leave the page idle between their
// answers). What is read and not yet taken stays under `budget` bytes; a single
// output larger than that is still read, on its own.
export const READ_AHEAD_BUDGET = 64 * 1024 * 1024;

export function readBytesAhead(blobs, budget = READ_AHEAD_BUDGET) {
  const reads = new Map();
  let next = 0;
  let held = 0;
  let reading = false;
  let stopped = false;

  const pump = () => {
    if (stopped || reading || next >= blobs.length) return;
    if (held > 0 && held + blobs[next].size > budget) return;
    const index = next;
    const read = blobs[index].arrayBuffer();
    reads.set(index, read);
    held += blobs[index].size;
    next = index + 1;
    reading = true;
    const done = () => {
      reading = false;
      pump();
    };
    read.then(done, done); // also keeps a failed read that is never taken from going unhandled
  };

  // Answers the bytes of blob `index`; the ones before it are given up, taken or not.
  const take = (index) => {
    for (const at of reads.keys()) {
      if (at > index) break;
      held -= blobs[at].size;
      if (at !== index) reads.delete(at);
    }
    const read = reads.get(index) ?? blobs[index].arrayBuffer();
    reads.delete(index);
    next = Math.max(next, index + 1);
    pump();
    return read;
  };

  pump();
  return {
    take,
    // Nothing more is read; reads under way end on their own.
    stop: () => {
      stopped = true;
      reads.clear();
    },
  };
}
