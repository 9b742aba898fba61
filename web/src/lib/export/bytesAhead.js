// Reads the outputs' bytes from their blobs ahead of the writing, so that the page
// never waits for a read between two writes. Reading starts with the export (the
// checks leave the page idle between their answers) and goes in list order, one read
// at a time. Neighbouring blobs are read together as one joined blob and handed out as
// views of its buffer: each read of a blob costs the page's thread about a
// millisecond whatever its size, several times what the bytes themselves cost.
// What is read and not yet taken stays under `budget` bytes; a single output larger
// than that is still read, on its own.
export const READ_AHEAD_BUDGET = 64 * 1024 * 1024;
export const JOINED_READ_LIMIT = 8 * 1024 * 1024;

export function readBytesAhead(blobs, { budget = READ_AHEAD_BUDGET, joined = JOINED_READ_LIMIT } = {}) {
  const reads = new Map();
  let next = 0;
  let held = 0;
  let reading = false;
  let stopped = false;

  // The blobs from `next` on that one read takes: as many as fit the joined limit
  // and the budget, at least one.
  const nextGroup = () => {
    const group = [next];
    let size = blobs[next].size;
    for (let at = next + 1; at < blobs.length; at += 1) {
      const more = blobs[at].size;
      if (size + more > joined || held + size + more > budget) break;
      group.push(at);
      size += more;
    }
    return { group, size };
  };

  // A failed joined read gives each blob its own read, so that a blob that cannot be
  // read fails alone, as it would without reading ahead.
  const readGroup = (group, size) => {
    if (group.length === 1) return [blobs[group[0]].arrayBuffer()];
    const whole = new Blob(group.map((at) => blobs[at])).arrayBuffer().then((buffer) => {
      if (buffer.byteLength !== size) throw new Error('the joined read gave another size');
      return buffer;
    });
    let offset = 0;
    return group.map((at) => {
      const start = offset;
      offset += blobs[at].size;
      return whole.then((buffer) => new Uint8Array(buffer, start, blobs[at].size), () => blobs[at].arrayBuffer());
    });
  };

  const pump = () => {
    if (stopped || reading || next >= blobs.length) return;
    if (held > 0 && held + blobs[next].size > budget) return;
    const { group, size } = nextGroup();
    const parts = readGroup(group, size);
    group.forEach((at, i) => reads.set(at, parts[i]));
    held += size;
    next = group[group.length - 1] + 1;
    reading = true;
    const done = () => {
      reading = false;
      pump();
    };
    const all = Promise.allSettled(parts);
    all.then(done);
    for (const part of parts) part.catch(() => {}); // one never taken is never awaited
  };

  // Answers the bytes of blob `index` (an ArrayBuffer or a Uint8Array); the ones
  // before it are given up, taken or not.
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
