// CPU time the program's processes spend during a run, by thread name: sampled
// through the run, since the threads of a run's workers end with it.
import { readFileSync, readdirSync } from 'node:fs';
import { processTree } from './processMemory.mjs';

const TICKS_A_SECOND = 100;

function threadTicks(pid) {
  const threads = [];
  let tids = [];
  try {
    tids = readdirSync(`/proc/${pid}/task`);
  } catch {
    return threads;
  }
  for (const tid of tids) {
    try {
      const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      threads.push({ key: `${pid}/${tid}`, name, ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {
      // The thread ended meanwhile.
    }
  }
  return threads;
}

// Each thread's ticks since the sampler started, by thread name, in seconds; `main`
// names a process's own first thread.
export function startCpuSampler(rootPid, intervalMs = 250) {
  const first = new Map();
  const last = new Map();
  // Threads first seen after the start were born during the run: all their ticks count.
  const sample = (atStart) => {
    for (const pid of processTree(rootPid)) {
      for (const thread of threadTicks(pid)) {
        if (!first.has(thread.key)) first.set(thread.key, atStart ? thread.ticks : 0);
        last.set(thread.key, thread);
      }
    }
  };
  sample(true);
  const started = Date.now();
  const timer = setInterval(() => sample(false), intervalMs);
  return {
    stop() {
      clearInterval(timer);
      sample(false);
      const byName = {};
      let total = 0;
      for (const [key, thread] of last) {
        const seconds = (thread.ticks - first.get(key)) / TICKS_A_SECOND;
        const [pid, tid] = key.split('/');
        const name = pid === tid ? `${thread.name} (main)` : thread.name;
        byName[name] = (byName[name] ?? 0) + seconds;
        total += seconds;
      }
      return { seconds: total, wallSeconds: (Date.now() - started) / 1000, byName };
    },
  };
}

// Waits until the program's processes have been quiet (under `cores` of CPU) for
// `quietMs`, so that a timed action does not pay for what the one before it set going:
// on a machine without a GPU, the fade of a scrollbar that a layout change brought up
// keeps the web view's software compositor busy on several cores for seconds, and it
// begins a second or two after the change. Gives up after `longestMs`.
export async function untilQuiet(rootPid, { quietMs = 3000, cores = 0.1, longestMs = 20000 } = {}) {
  const SAMPLE_MS = 250;
  const ticks = () => new Map(processTree(rootPid).flatMap(threadTicks).map((thread) => [thread.key, thread.ticks]));
  const started = Date.now();
  let before = ticks();
  let quietSince = started;
  while (Date.now() - quietSince < quietMs && Date.now() - started < longestMs) {
    await new Promise((resolve) => setTimeout(resolve, SAMPLE_MS));
    const now = ticks();
    // A thread born meanwhile counts whole; one that ended counts nothing.
    let spent = 0;
    for (const [key, count] of now) spent += count - (before.get(key) ?? 0);
    if (spent > cores * TICKS_A_SECOND * (SAMPLE_MS / 1000)) quietSince = Date.now();
    before = now;
  }
}
