// Memory of a process and its descendants (the web view's helper processes), read
// from /proc as proportional set size, so shared pages are not counted twice.
import { readFileSync, readdirSync } from 'node:fs';

function parentOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return -1;
  }
}

function nameOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '?';
  }
}

export function processTree(rootPid) {
  const pids = readdirSync('/proc').filter((entry) => /^\d+$/.test(entry)).map(Number);
  const children = new Map();
  for (const pid of pids) {
    const parent = parentOf(pid);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(pid);
  }
  const tree = [];
  const walk = (pid) => {
    tree.push(pid);
    for (const child of children.get(pid) ?? []) walk(child);
  };
  walk(rootPid);
  return tree;
}

export function pssKb(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    return Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
  } catch {
    return 0;
  }
}

// Samples the tree every `intervalMs` and keeps the peaks: of the whole tree and of
// each process name.
export function startMemorySampler(rootPid, intervalMs = 100) {
  const peaks = { totalKb: 0, byName: {} };
  const sample = () => {
    let total = 0;
    const byName = {};
    for (const pid of processTree(rootPid)) {
      const kb = pssKb(pid);
      total += kb;
      const name = nameOf(pid);
      byName[name] = (byName[name] ?? 0) + kb;
    }
    peaks.totalKb = Math.max(peaks.totalKb, total);
    for (const [name, kb] of Object.entries(byName)) peaks.byName[name] = Math.max(peaks.byName[name] ?? 0, kb);
  };
  sample();
  const timer = setInterval(sample, intervalMs);
  return {
    stop() {
      clearInterval(timer);
      sample();
      return peaks;
    },
  };
}
