// The one-arena malloc setting is for the web view's helper processes alone: the
// link opener (and so the user's browser) starts with the environment the program
// was started with, and a user's own arena setting keeps the program from adding one.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chmod, mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';

import { startSession, waitFor, webProcessesOf } from './harness/index.mjs';

let session;
let fakeBin;
let record;

before(async () => {
  session = await startSession();
  const folders = await session.userFolders();
  fakeBin = path.join(folders.root, 'bin');
  record = path.join(folders.root, 'opener-environment');
  await mkdir(fakeBin);
  // Written under another name and moved: the test never reads half a file.
  await writeFile(path.join(fakeBin, 'xdg-open'), `#!/bin/sh\nenv > '${record}.part'\nmv '${record}.part' '${record}'\n`);
  await chmod(path.join(fakeBin, 'xdg-open'), 0o755);
});

after(async () => {
  await session?.close();
});

const arenaEntries = (environ) => environ.filter((entry) => /^(MALLOC_ARENA_|GLIBC_TUNABLES=)/.test(entry)).sort();

async function webProcessEnvironment(app) {
  const [web] = await webProcessesOf(await app.pid());
  return (await readFile(`/proc/${web}/environ`, 'utf8')).split('\0');
}

async function openerEnvironment(app) {
  const answer = await app.invoke('open_external_url', { url: 'https://example.org/a?b=1&c=2' });
  assert.deepEqual(answer, { ok: true, value: null });
  const text = await waitFor(() => readFile(record, 'utf8').catch(() => null), { what: 'the opener to record its environment' });
  return text.split('\n');
}

for (const [name, userSettings, webGets, openerGets] of [
  ['nothing set: only the web view gets one arena', {}, ['MALLOC_ARENA_MAX=1'], []],
  ["the user's MALLOC_ARENA_MAX reaches both unchanged", { MALLOC_ARENA_MAX: '4' }, ['MALLOC_ARENA_MAX=4'], ['MALLOC_ARENA_MAX=4']],
  ["the user's arena_test tunable: nothing added", { GLIBC_TUNABLES: 'glibc.malloc.arena_test=2' },
    ['GLIBC_TUNABLES=glibc.malloc.arena_test=2'], ['GLIBC_TUNABLES=glibc.malloc.arena_test=2']],
]) {
  test(name, async () => {
    const app = await session.launch({ env: { PATH: `${fakeBin}:${process.env.PATH}`, ...userSettings } });
    try {
      assert.deepEqual(arenaEntries(await webProcessEnvironment(app)), webGets);
      const opener = await openerEnvironment(app);
      assert.ok(opener.includes(`PATH=${fakeBin}:${process.env.PATH}`), 'the opener keeps the rest of the environment');
      assert.deepEqual(arenaEntries(opener), openerGets);
    } finally {
      await app.quit();
      await rm(record, { force: true });
    }
  });
}
