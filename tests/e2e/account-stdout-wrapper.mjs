#!/usr/bin/env node
// Started in place of the program: runs it with its standard output going
// to the file KELVADRA_STDOUT_FILE names, so a test can read the
// diagnostic lines, and ends with the program's exit code.
import { spawn } from 'node:child_process';
import { openSync } from 'node:fs';

const output = openSync(process.env.KELVADRA_STDOUT_FILE, 'a');
const child = spawn(process.env.KELVADRA_REAL_BIN, process.argv.slice(2), { stdio: ['inherit', output, 'inherit'] });
for (const signal of ['SIGTERM', 'SIGINT']) process.on(signal, () => child.kill(signal));
child.on('exit', (code, signal) => process.exit(code ?? (signal === 'SIGTERM' ? 143 : 1)));
