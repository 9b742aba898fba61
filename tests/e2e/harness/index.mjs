// End-to-end harness: runs the real program under a private Xvfb, driven by
// WebKitWebDriver through selenium-webdriver, with a private HOME and XDG
// folders. See README.md in this folder.
import { spawn, execFile } from 'node:child_process';
import { createRequire } from 'node:module';
import { existsSync } from 'node:fs';
import { mkdtemp, mkdir, readdir, readFile, readlink, realpath, rm } from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..', '..');
// selenium-webdriver is one of the page's development packages.
const require = createRequire(path.join(repo, 'web', 'package.json'));
const { Builder } = require('selenium-webdriver');

const run = promisify(execFile);
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export const programPath = () => {
  const bin = process.env.KELVADRA_BIN;
  if (!bin) throw new Error('KELVADRA_BIN must name the built program');
  return bin;
};

// Polls `probe` until it returns a truthy value; throws after `timeout` ms.
export async function waitFor(probe, { timeout = 15000, interval = 100, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

// The web view's helper processes of the program `parent` that render its pages.
export async function webProcessesOf(parent) {
  const found = [];
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = await readFile(`/proc/${entry}/stat`, 'utf8').catch(() => '');
    const fields = /^\d+ \((.*)\) \S+ (\d+)/.exec(stat);
    if (fields && Number(fields[2]) === parent && fields[1].startsWith('WebKitWebProces')) found.push(Number(entry));
  }
  return found;
}

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function stopProcess(child, signal = 'SIGTERM') {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
    child.once('exit', () => {
      clearTimeout(timer);
      resolve();
    });
    child.kill(signal);
  });
}

// Private folders for one user of the program; several launches may share them.
export async function makeUserFolders() {
  const root = await mkdtemp(path.join(os.tmpdir(), 'kelvadra-e2e-'));
  const home = path.join(root, 'home');
  const folders = {
    root,
    home,
    dataHome: path.join(home, '.local', 'share'),
    cacheHome: path.join(home, '.cache'),
    configHome: path.join(home, '.config'),
    runtimeDir: path.join(root, 'runtime'),
  };
  for (const dir of Object.values(folders)) await mkdir(dir, { recursive: true, mode: 0o700 });
  return folders;
}

// One X display for a test file; programs and helpers are started on it.
export async function startSession() {
  let display = null;
  let xvfb = null;
  for (let n = 90 + (process.pid % 400); !xvfb; n += 1) {
    if (existsSync(`/tmp/.X${n}-lock`) || existsSync(`/tmp/.X11-unix/X${n}`)) continue;
    const child = spawn('Xvfb', [`:${n}`, '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
    const ok = await waitFor(() => child.exitCode !== null ? 'gone' : existsSync(`/tmp/.X11-unix/X${n}`), {
      timeout: 10000, what: 'Xvfb',
    }).catch(() => 'gone');
    if (ok === 'gone' || child.exitCode !== null) {
      await stopProcess(child);
      continue;
    }
    xvfb = child;
    display = `:${n}`;
  }
  const session = new Session(display, xvfb);
  return session;
}

class Session {
  constructor(display, xvfb) {
    this.display = display;
    this.xvfb = xvfb;
    this.apps = new Set();
    this.helpers = new Set();
    this.folders = new Set();
  }

  // The environment of a program or helper on this display.
  env(folders, extra = {}) {
    return {
      PATH: process.env.PATH,
      DISPLAY: this.display,
      HOME: folders.home,
      XDG_DATA_HOME: folders.dataHome,
      XDG_CACHE_HOME: folders.cacheHome,
      XDG_CONFIG_HOME: folders.configHome,
      XDG_RUNTIME_DIR: folders.runtimeDir,
      GSETTINGS_BACKEND: 'memory',
      NO_AT_BRIDGE: '1',
      LANG: 'C.UTF-8',
      ...extra,
    };
  }

  async userFolders() {
    const folders = await makeUserFolders();
    this.folders.add(folders);
    return folders;
  }

  // Starts the program under WebDriver. `folders` from userFolders() (new
  // ones when omitted); `env` adds variables (for example service settings).
  async launch({ folders, env = {} } = {}) {
    folders = folders || (await this.userFolders());
    try {
      return await this.startApp(folders, env);
    } catch (error) {
      // Under heavy load the driver now and then finds no browsing context
      // on a fresh start; one more start tells that apart from a real fault.
      if (error.name !== 'SessionNotCreatedError') throw error;
      return this.startApp(folders, env);
    }
  }

  async startApp(folders, env) {
    const app = new App(this, folders);
    this.apps.add(app);
    try {
      await app.start(env);
    } catch (error) {
      await app.quit().catch(() => {});
      throw error;
    }
    return app;
  }

  // xdotool on this display; resolves with its standard output.
  async xdotool(...args) {
    const { stdout } = await run('xdotool', args, { env: { ...process.env, DISPLAY: this.display } });
    return stdout.trim();
  }

  // Ids of visible windows whose title is exactly `title`.
  async windowsTitled(title) {
    const out = await this.xdotool('search', '--onlyvisible', '--name', `^${title}$`).catch(() => '');
    return out ? out.split('\n') : [];
  }

  // A real native drop: the drag source helper offers `files`, and the
  // pointer carries them onto the screen point `to` (default: inside the
  // main window) and lets go.
  async dropFiles(files, { to = { x: 600, y: 400 }, from = { x: 1500, y: 200 } } = {}) {
    const bin = process.env.KELVADRA_DRAG_SOURCE;
    if (!bin) throw new Error('KELVADRA_DRAG_SOURCE must name the drag source helper');
    const folders = [...this.folders][0] || (await this.userFolders());
    const helper = spawn(bin, [String(from.x), String(from.y), ...files], {
      env: this.env(folders), stdio: ['ignore', 'pipe', 'inherit'],
    });
    this.helpers.add(helper);
    let output = '';
    helper.stdout.on('data', (chunk) => { output += chunk; });
    try {
      await waitFor(() => output.includes('ready'), { what: 'the drag source' });
      await sleep(200);
      const start = { x: from.x + 60, y: from.y + 60 };
      await this.xdotool('mousemove', String(start.x), String(start.y));
      await sleep(100);
      await this.xdotool('mousedown', '1');
      const steps = 12;
      for (let i = 1; i <= steps; i += 1) {
        const x = Math.round(start.x + ((to.x - start.x) * i) / steps);
        const y = Math.round(start.y + ((to.y - start.y) * i) / steps);
        await this.xdotool('mousemove', String(x), String(y));
        await sleep(60);
      }
      await sleep(300);
      await this.xdotool('mouseup', '1');
      await waitFor(() => /dropped|cancelled/.test(output), { what: 'the end of the drag' });
      return output.includes('dropped');
    } finally {
      await stopProcess(helper);
      this.helpers.delete(helper);
    }
  }

  // Visible windows of a process, with their titles: [{ id, title }].
  async windowsOf(pid) {
    // --all: every condition must hold (xdotool's default is any of them).
    const out = await this.xdotool('search', '--all', '--onlyvisible', '--pid', String(pid), '--name', '.*').catch(() => '');
    const windows = [];
    for (const id of out ? out.split('\n') : []) {
      const geometry = await this.xdotool('getwindowgeometry', id).catch(() => '');
      if (/Geometry: 1x1/.test(geometry)) continue;
      windows.push({ id, title: await this.xdotool('getwindowname', id).catch(() => '') });
    }
    return windows;
  }

  // Answers the folder picker that `app` has open: types the folder into
  // its location field and accepts it.
  async answerFolderPicker(app, folder) {
    await this.typeIntoPicker(app, folder);
    await this.xdotool('key', 'Return');
  }

  // Answers the file picker that `app` has open with one file.
  async answerFilePicker(app, file) {
    await this.typeIntoPicker(app, file);
    await this.xdotool('key', 'Return');
  }

  // Answers the file picker that `app` has open with every file of `folder`
  // that its filter lists.
  async answerFilePickerWithAll(app, folder) {
    await this.typeIntoPicker(app, `${folder}/`);
    await this.xdotool('key', 'Return');
    await sleep(1000);  // the folder's listing loads
    await this.xdotool('key', 'ctrl+a');
    await sleep(200);
    await this.xdotool('key', 'Return');
  }

  // Types `text` into the location field of the picker that `app` has open.
  // There is no window manager, so the picker gets the keyboard focus
  // explicitly.
  async typeIntoPicker(app, text) {
    const pid = await app.pid();
    const picker = await waitFor(async () => {
      const windows = await this.windowsOf(pid);
      return windows.find((w) => w.title && w.title !== 'Kelvadra');
    }, { what: 'the picker' });
    await sleep(300);
    await this.xdotool('windowfocus', '--sync', picker.id);
    await this.xdotool('key', '--clearmodifiers', 'ctrl+l');
    await sleep(200);
    await this.xdotool('type', '--delay', '5', text);
    await sleep(200);
  }

  async close() {
    for (const app of this.apps) await app.quit();
    for (const helper of this.helpers) await stopProcess(helper);
    await stopProcess(this.xvfb);
    // The web view's helper processes may still be writing caches as they end.
    for (const folders of this.folders) await rm(folders.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

// One run of the program under WebDriver.
class App {
  constructor(session, folders) {
    this.session = session;
    this.folders = folders;
    this.home = folders.home;
    this.driver = null;
    this.webdriver = null;
    const run = `${Date.now()}-${Math.random().toString(36).slice(2)}`;
    this.exitFile = path.join(folders.root, `exit-${run}`);
    this.stdoutFile = path.join(folders.root, `stdout-${run}.txt`);
  }

  async start(extraEnv) {
    const port = await freePort();
    const env = this.session.env(this.folders, {
      KELVADRA_AUTOMATION: '1',
      KELVADRA_BIN: programPath(),
      KELVADRA_EXIT_FILE: this.exitFile,
      KELVADRA_STDOUT_FILE: this.stdoutFile,
      ...extraEnv,
    });
    this.webdriver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      env, stdio: ['ignore', 'ignore', 'pipe'],
    });
    this.driverLog = '';
    this.webdriver.stderr.on('data', (chunk) => { this.driverLog += chunk; });
    await waitFor(() => new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => { socket.end(); resolve(true); });
      socket.on('error', () => resolve(false));
    }), { what: 'WebKitWebDriver' });
    this.driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({
        browserName: 'Kelvadra',
        'webkitgtk:browserOptions': { binary: path.join(here, 'run-recorded.sh'), args: [] },
      })
      .build();
    await this.driver.manage().setTimeouts({ script: 60000, pageLoad: 30000 });
    await this.waitForPage();
  }

  // Waits until the page's document has loaded.
  async waitForPage() {
    await waitFor(async () => (await this.driver.executeScript('return document.readyState')) === 'complete', {
      what: 'the page to load',
    });
  }

  // Runs `fn` (a function or its source) in the page with `args`; resolves
  // with its (awaited) result, rejects with the page's error text.
  async runInPage(fn, ...args) {
    const source = `const done = arguments[arguments.length - 1];
      const args = Array.prototype.slice.call(arguments, 0, arguments.length - 1);
      Promise.resolve().then(() => (${fn.toString()})(...args)).then(
        (value) => done({ ok: true, value: value === undefined ? null : value }),
        (error) => done({ ok: false, error: typeof error === 'string' ? error : String((error && error.message) || error) }));`;
    const result = await this.driver.executeAsyncScript(source, ...args);
    if (!result.ok) throw new PageError(result.error);
    return result.value;
  }

  // Sends a command over the bridge from the page: { ok, value } or { ok: false, error }.
  async invoke(cmd, args = {}) {
    return this.runInPage(
      (c, a) => window.__kelvadraIpc.invoke(c, a).then((value) => ({ ok: true, value }), (error) => ({ ok: false, error })),
      cmd, args);
  }

  // The program's process id (the child of the exit-recording wrapper), or null.
  async pid() {
    const bin = await realpath(programPath());
    for (const entry of await readdir('/proc')) {
      if (!/^\d+$/.test(entry)) continue;
      if ((await readlink(`/proc/${entry}/exe`).catch(() => null)) !== bin) continue;
      const environ = await readFile(`/proc/${entry}/environ`, 'utf8').catch(() => '');
      if (environ.split('\0').includes(`KELVADRA_EXIT_FILE=${this.exitFile}`)) return Number(entry);
    }
    return null;
  }

  // The program's exit code once it has ended (waits up to `timeout` ms).
  async exitCode({ timeout = 20000 } = {}) {
    const text = await waitFor(() => readFile(this.exitFile, 'utf8').catch(() => null), {
      timeout, what: 'the program to exit',
    });
    return Number(text.trim());
  }

  async quit() {
    if (this.driver) {
      await this.driver.quit().catch(() => {});
      this.driver = null;
    }
    const pid = await this.pid();
    if (pid) {
      try { process.kill(pid, 'SIGTERM'); } catch { /* already gone */ }
      await waitFor(async () => !(await this.pid()), { timeout: 5000, what: 'the program to end' }).catch(() => {
        try { process.kill(pid, 'SIGKILL'); } catch { /* already gone */ }
      });
    }
    await stopProcess(this.webdriver);
    this.session.apps.delete(this);
  }
}

export class PageError extends Error {}
