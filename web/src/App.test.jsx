import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { fakeCanvas, fakeDecode, imageFile, trackObjectUrls } from './test/fakePlatform.js';

const native = vi.hoisted(() => ({
  desktop: true,
  files: new Map(),
  folders: new Set(),
  pick: null,
  dropHandler: null,
  reads: [],
  readBuffers: [],
  // While set, the pixel decodes of thumbnails wait here until the test lets them go.
  heldDecodes: null,
}));

vi.mock('./native/core.js', () => ({ isDesktopApp: () => native.desktop, invoke: vi.fn(() => new Promise(() => {})) }));
vi.mock('./native/dialog.js', () => ({ open: vi.fn(async () => native.pick), message: vi.fn() }));
vi.mock('./native/path.js', () => ({
  homeDir: async () => '/home/u',
  join: async (...parts) => parts.join('/'),
  basename: async (path) => path.split('/').pop(),
}));
vi.mock('./native/fs.js', () => ({
  exists: vi.fn(async (path) => native.files.has(path) || native.folders.has(path)),
  mkdir: vi.fn(async (path) => native.folders.add(path)),
  readFile: vi.fn(async (path) => {
    native.reads.push(path);
    if (!native.files.has(path)) throw `读取文件失败: ${path}`;
    // Each read gives bytes of their own, as the bridge does.
    const bytes = native.files.get(path).slice();
    native.readBuffers.push(bytes.buffer);
    return bytes;
  }),
  writeFile: vi.fn(async (path, data) => native.files.set(path, data)),
}));
vi.mock('./native/webview.js', () => ({
  onDragDropEvent: async (handler) => {
    native.dropHandler = handler;
    return () => {
      native.dropHandler = null;
    };
  },
}));
vi.mock('./lib/compression/decodeImage.js', async () => {
  const { fakeDecode } = await import('./test/fakePlatform.js');
  return {
    decodeImage: async (blob) => {
      const image = await fakeDecode(blob);
      if (native.heldDecodes) image.decode = () => new Promise((resolve) => native.heldDecodes.push(resolve));
      return image;
    },
  };
});

const { default: App } = await import('./App.jsx');
const { forgetNativeServicesForTests } = await import('./lib/nativeServices.js');

let liveUrls;
beforeEach(() => {
  native.desktop = true;
  native.files = new Map();
  native.folders = new Set();
  native.pick = null;
  native.reads = [];
  native.readBuffers = [];
  native.heldDecodes = null;
  liveUrls = trackObjectUrls();
  fakeCanvas();
  window.alert = vi.fn();
  forgetNativeServicesForTests();
  localStorage.clear();
});
afterEach(cleanup);

function fileInput(container) {
  return container.querySelector('input.hidden-file');
}

async function addFiles(container, files) {
  fireEvent.change(fileInput(container), { target: { files } });
  await waitFor(() => expect(container.querySelectorAll('.file-item').length).toBeGreaterThan(0));
}

const rowNames = (container) => [...container.querySelectorAll('.file-item .file-name')].map((e) => e.textContent);

async function compress() {
  fireEvent.click(screen.getByRole('button', { name: '开始压缩' }));
  // A run can outlast waitFor's default second on a busy machine.
  await waitFor(() => expect(screen.getByRole('button', { name: '开始压缩' }).disabled).toBe(false), { timeout: 10000 });
}

describe('image list', () => {
  it('starts empty', () => {
    const { container } = render(<App />);
    expect(screen.getByText('将图片拖拽到这里')).toBeTruthy();
    expect(screen.getByText('或点击选择图片')).toBeTruthy();
    expect(screen.getByText('共 0 张，已压缩 0 张')).toBeTruthy();
    expect(screen.getByRole('button', { name: '清空图片' }).disabled).toBe(true);
    expect(screen.getByRole('button', { name: '开始压缩' }).disabled).toBe(true);
    expect(container.querySelector('.list-panel').style.width).toBe('440px');
  });

  it('adds the images of a pick in order, leaves out other files, and releases URLs on remove and clear', async () => {
    const { container } = render(<App />);
    const same = imageFile('b.png', 10, 20, 'image/png');
    await addFiles(container, [
      imageFile('a.jpg'),
      new File(['%PDF'], 'doc.pdf', { type: 'application/pdf' }),
      same,
      same,
    ]);
    expect(rowNames(container)).toEqual(['a.jpg', 'b.png', 'b.png']);
    expect(screen.getByText('共 3 张，已压缩 0 张')).toBeTruthy();
    expect(screen.getAllByText('10×20 • 0 KB')).toHaveLength(2);
    // Each row: the file's URL for the preview and its thumbnail's own.
    expect(liveUrls.size).toBe(6);

    fireEvent.click(within(container.querySelectorAll('.file-item')[1]).getByTitle('删除图片'));
    expect(rowNames(container)).toEqual(['a.jpg', 'b.png']);
    expect(liveUrls.size).toBe(4);

    await compress();
    expect(liveUrls.size).toBe(6);
    fireEvent.click(screen.getByRole('button', { name: '清空图片' }));
    expect(rowNames(container)).toEqual([]);
    expect(liveUrls.size).toBe(0);
  });

  it('adds nothing of a batch in which one image cannot be decoded', async () => {
    const { container } = render(<App />);
    fireEvent.change(fileInput(container), {
      target: { files: [imageFile('a.jpg'), new File(['broken'], 'b.jpg', { type: 'image/jpeg' })] },
    });
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(rowNames(container)).toEqual([]);
    expect(liveUrls.size).toBe(0);
    expect(window.alert).not.toHaveBeenCalled();
  });
});

describe('modals', () => {
  it('preview: closes on the overlay, not from inside or by a key; switches to the output once compressed', async () => {
    const { container } = render(<App />);
    await addFiles(container, [imageFile('a.jpg', 40, 30)]);
    fireEvent.click(screen.getByTitle('预览原始图片'));
    expect(screen.getByText('a.jpg (原始)')).toBeTruthy();
    expect(screen.getByRole('button', { name: '压缩后' }).disabled).toBe(true);

    fireEvent.click(screen.getByText('a.jpg (原始)'));
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(container.querySelector('.preview-modal-overlay')).not.toBeNull();

    await compress();
    fireEvent.click(screen.getByRole('button', { name: '压缩后' }));
    expect(screen.getByText('a.jpg (压缩后)')).toBeTruthy();

    fireEvent.click(container.querySelector('.preview-modal-overlay'));
    expect(container.querySelector('.preview-modal-overlay')).toBeNull();
  });

  it('duplicate-name prompt: an overlay click cancels and a second answer does nothing', async () => {
    native.files.set('/home/u/Kelvadra/a_Kelvadra.jpg', 'old');
    const { container } = render(<App />);
    await addFiles(container, [imageFile('a.jpg')]);
    await compress();
    fireEvent.click(screen.getByRole('button', { name: '导出压缩结果' }));
    await screen.findByText('发现重名文件');
    expect(container.querySelector('.notice-modal-body').textContent).toBe(
      '以下文件已存在：\na_Kelvadra.jpg\n\n请选择处理方式：',
    );
    const overwrite = screen.getByRole('button', { name: '覆盖' });
    fireEvent.click(container.querySelector('.notice-modal-overlay'));
    fireEvent.click(overwrite);
    await screen.findByText('已取消导出。');
    expect(screen.getByText('提示')).toBeTruthy();
    expect(native.files.get('/home/u/Kelvadra/a_Kelvadra.jpg')).toBe('old');

    fireEvent.click(screen.getByRole('button', { name: '我知道了' }));
    expect(container.querySelector('.notice-modal-overlay')).toBeNull();
  });
});

describe('settings panel', () => {
  it('applies the input rules and keeps hidden values', () => {
    const { container } = render(<App />);
    const target = () => container.querySelector('.unit-input-container input');
    fireEvent.change(target(), { target: { value: '' } });
    fireEvent.blur(target());
    expect(target().value).toBe('10');
    fireEvent.change(target(), { target: { value: '12.9' } });
    fireEvent.blur(target());
    expect(target().value).toBe('12');
    fireEvent.click(screen.getByText('手动压缩'));
    expect(target()).toBeNull();
    fireEvent.click(screen.getByText('智能压缩'));
    expect(target().value).toBe('12');

    fireEvent.click(screen.getByLabelText('限制最大尺寸'));
    const [width, height] = container.querySelectorAll('.size-limits input');
    fireEvent.change(width, { target: { value: '' } });
    fireEvent.change(height, { target: { value: '064' } });
    expect([width.value, height.value]).toEqual(['', '064']);
    fireEvent.blur(width);
    expect(width.value).toBe('1920');
    fireEvent.click(screen.getByLabelText('限制最大尺寸'));
    fireEvent.click(screen.getByLabelText('限制最大尺寸'));
    expect([...container.querySelectorAll('.size-limits input')].map((e) => e.value)).toEqual(['1920', '064']);

    const suffix = screen.getByPlaceholderText('例如：_Kelvadra');
    fireEvent.change(suffix, { target: { value: ' _v1 ' } });
    expect(suffix.value).toBe(' _v1 ');
  });

  it.each([
    [null, '未选择文件夹，或当前权限未开启。', '默认保存到 ~/Kelvadra'],
    [['/a', '/b'], '未选择文件夹，或当前权限未开启。', '默认保存到 ~/Kelvadra'],
    ['/media/usb/out', null, '/media/usb/out'],
  ])('folder pick answering %j', async (answer, message, shown) => {
    native.pick = answer;
    const { container } = render(<App />);
    fireEvent.click(screen.getByRole('button', { name: '设置输出文件夹' }));
    const field = () => container.querySelector('.main-panel input[readonly]');
    await waitFor(() => expect(field().value).toBe(shown));
    if (message) await waitFor(() => expect(window.alert).toHaveBeenCalledWith(message));
    else expect(window.alert).not.toHaveBeenCalled();
  });
});

describe('compression and export', () => {
  it('compresses in list order, fills JPEG output white, and exports into the default folder', async () => {
    const drawn = fakeCanvas();
    const { container } = render(<App />);
    await addFiles(container, [imageFile('a.png', 40, 30, 'image/png'), imageFile('b.jpg', 20, 10)]);
    await compress();
    expect(screen.getByText('共 2 张，已压缩 2 张')).toBeTruthy();
    expect(screen.getByText('压缩后 40×30 • 1 KB')).toBeTruthy();
    expect(drawn.some((d) => d.fill)).toBe(true);

    fireEvent.click(screen.getByRole('button', { name: '导出压缩结果' }));
    await screen.findByText('导出成功');
    expect(container.querySelector('.notice-modal-body').textContent).toBe(
      '导出成功：已保存 2 张图片。\n保存文件夹：/home/u/Kelvadra',
    );
    expect([...native.files.keys()]).toEqual(['/home/u/Kelvadra/a_Kelvadra.jpg', '/home/u/Kelvadra/b_Kelvadra.jpg']);
    expect(native.files.get('/home/u/Kelvadra/b_Kelvadra.jpg')).toHaveLength(200);
    expect(screen.getByText('已保存：/home/u/Kelvadra/b_Kelvadra.jpg')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: '清空图片' }));
    expect(screen.queryByText(/已保存：/)).toBeNull();
  });

  it('a failed item leaves the list as it was and says why', async () => {
    const { container } = render(<App />);
    await addFiles(container, [imageFile('a.jpg')]);
    HTMLCanvasElement.prototype.toBlob = (callback) => callback(null);
    await compress();
    expect(window.alert).toHaveBeenCalledWith('压缩失败：图片编码失败');
    expect(screen.getByText('待压缩')).toBeTruthy();
  });

  it('refuses to export before anything is compressed', async () => {
    const { container } = render(<App />);
    await addFiles(container, [imageFile('a.jpg')]);
    expect(screen.getByRole('button', { name: '导出压缩结果' }).disabled).toBe(true);
  });
});

describe('native drops', () => {
  const text = (value) => new TextEncoder().encode(value);
  beforeEach(() => {
    native.files.set('/x/one.PNG', text('img:5x6'));
    native.files.set('/x/two.jpg', text('img:7x8'));
    native.files.set('/x/three.jpg', text('img:9x9'));
    native.files.set('/x/undrawable.jpg', text('img:13x13'));
    native.files.set('/x/notes.txt', text('hello'));
  });

  // Decodes still held would keep the shared decoding slots from later tests.
  afterEach(() => {
    const held = native.heldDecodes ?? [];
    native.heldDecodes = null;
    held.forEach((resolve) => resolve());
  });

  async function renderWithDrops() {
    const view = render(<App />);
    await waitFor(() => expect(native.dropHandler).not.toBeNull());
    return view;
  }

  it('lights the zone while dragging and adds a drop whole, in drop order', async () => {
    const { container } = await renderWithDrops();
    act(() => native.dropHandler({ type: 'enter', paths: ['/x/one.PNG'], position: { x: 1, y: 1 } }));
    expect(container.querySelector('.dropzone.dragging')).not.toBeNull();
    await act(() => native.dropHandler({ type: 'drop', paths: ['/x/one.PNG', '/x/two.jpg'] }));
    expect(container.querySelector('.dropzone.dragging')).toBeNull();
    await waitFor(() => expect(rowNames(container)).toEqual(['one.PNG', 'two.jpg']));
    expect(screen.getByText('5×6 • 0 KB')).toBeTruthy();
  });

  it('reads ahead while the slots decode, and no further once as many loaded photos again wait for a slot', async () => {
    const names = ['one.PNG', 'two.jpg', 'three.jpg', 'four.jpg', 'five.jpg', 'six.jpg', 'seven.jpg', 'eight.jpg', 'nine.jpg', 'ten.jpg'];
    const paths = names.map((name) => `/x/${name}`);
    paths.slice(3).forEach((path) => native.files.set(path, text('img:3x3')));
    native.heldDecodes = [];
    const { container } = await renderWithDrops();
    await act(() => native.dropHandler({ type: 'drop', paths }));
    await waitFor(() => expect(native.reads).toHaveLength(8));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(native.heldDecodes).toHaveLength(4);
    expect(native.reads).toEqual(paths.slice(0, 8));
    await act(async () => native.heldDecodes[0]());
    await waitFor(() => expect(native.reads).toEqual(paths.slice(0, 9)));
    while (rowNames(container).length < paths.length) {
      await act(async () => native.heldDecodes.forEach((resolve) => resolve()));
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    expect(rowNames(container)).toEqual(paths.map((path) => path.slice(3)));
  });

  it('lets the bytes of each dropped file go once its File holds them', async () => {
    const transferred = [];
    const transfer = vi.fn(function transfer(length) {
      transferred.push([this, length]);
      return new ArrayBuffer(length);
    });
    // The bytes' buffers are of the test's encoder, whose realm is not the page's.
    const buffers = Object.getPrototypeOf(text('').buffer);
    Object.defineProperty(buffers, 'transfer', { configurable: true, writable: true, value: transfer });
    try {
      const { container } = await renderWithDrops();
      await act(() => native.dropHandler({ type: 'drop', paths: ['/x/one.PNG', '/x/two.jpg'] }));
      await waitFor(() => expect(rowNames(container)).toEqual(['one.PNG', 'two.jpg']));
      expect(transferred).toHaveLength(2);
      transferred.forEach(([buffer, length], i) => {
        expect(buffer).toBe(native.readBuffers[i]);
        expect(length).toBe(0);
      });
    } finally {
      delete buffers.transfer;
    }
  });

  it('has the thumbnails of a drop serialised in a worker where there are workers; the page serialises none', async () => {
    const pngs = [];
    vi.stubGlobal('OffscreenCanvas', class {
      getContext() {
        return { drawImage: () => {} };
      }

      transferToImageBitmap() {
        return {};
      }
    });
    vi.stubGlobal('Worker', class {
      postMessage({ id }) {
        const png = new Blob([`png ${id}`], { type: 'image/png' });
        pngs.push(png);
        setTimeout(() => this.onmessage({ data: { id, png } }), 0);
      }

      terminate() {}
    });
    const toBlob = vi.spyOn(HTMLCanvasElement.prototype, 'toBlob');
    try {
      const { container } = await renderWithDrops();
      await act(() => native.dropHandler({ type: 'drop', paths: ['/x/one.PNG', '/x/two.jpg'] }));
      await waitFor(() => expect(rowNames(container)).toEqual(['one.PNG', 'two.jpg']));
      expect(toBlob).not.toHaveBeenCalled();
      const shown = URL.createObjectURL.mock.calls.map(([blob]) => blob).filter((blob) => !(blob instanceof File));
      expect(shown).toEqual(pngs);
      expect(pngs).toHaveLength(2);
      expect(liveUrls.size).toBe(4);
    } finally {
      vi.unstubAllGlobals();
      toBlob.mockRestore();
    }
  });

  // `release` lets the held thumbnail decodes go, given in the order they were asked for.
  it.each([
    {
      name: 'a file that is no image ends the drop; nothing of it is added',
      paths: ['/x/one.PNG', '/x/two.jpg', '/x/notes.txt'],
      alert: '读取拖拽文件失败：[object Event]',
    },
    {
      name: 'later files are read while earlier thumbnails are made; the rows keep drop order',
      paths: ['/x/one.PNG', '/x/two.jpg', '/x/three.jpg'],
      release: (held) => held.reverse(),
      rows: ['one.PNG', 'two.jpg', 'three.jpg'],
    },
    {
      name: 'a failure while thumbnails are under way adds nothing and leaves no URL',
      paths: ['/x/one.PNG', '/x/two.jpg', '/x/notes.txt'],
      release: (held) => held,
      alert: '读取拖拽文件失败：[object Event]',
    },
    {
      name: 'the first file in drop order that fails is the one reported, whatever fails first',
      paths: ['/x/undrawable.jpg', '/x/missing.jpg'],
      release: (held) => held,
      alert: '读取拖拽文件失败：cannot draw',
    },
  ])('$name', async ({ paths, release, rows = [], alert }) => {
    const draw = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function getContext(...args) {
      const context = draw.apply(this, args);
      return {
        ...context,
        drawImage: (image, ...rest) => {
          if (image.naturalWidth === 13) throw new Error('cannot draw');
          context.drawImage(image, ...rest);
        },
      };
    };
    if (release) native.heldDecodes = [];
    const { container } = await renderWithDrops();
    await act(() => native.dropHandler({ type: 'drop', paths }));
    if (release) {
      // Every file is read before any thumbnail is done.
      await waitFor(() => expect(native.reads).toEqual(paths));
      const held = native.heldDecodes;
      await act(async () => release([...held]).forEach((resolve) => resolve()));
    }
    if (alert) await waitFor(() => expect(window.alert).toHaveBeenCalledWith(alert));
    else await waitFor(() => expect(rowNames(container)).toEqual(rows));
    expect(window.alert).toHaveBeenCalledTimes(alert ? 1 : 0);
    expect(rowNames(container)).toEqual(rows);
    expect(liveUrls.size).toBe(rows.length * 2);
  });
});

describe('list panel resizer', () => {
  it('keeps the width between 300 and the row width less 550, until the mouse is released', () => {
    const { container } = render(<App />);
    const row = container.querySelector('.content');
    Object.defineProperty(row, 'clientWidth', { configurable: true, value: 1200 });
    const panel = container.querySelector('.list-panel');
    fireEvent.mouseDown(container.querySelector('.resizer'), { clientX: 500 });
    fireEvent.mouseMove(document, { clientX: 2000 });
    expect(panel.style.width).toBe('650px');
    fireEvent.mouseMove(document, { clientX: -2000 });
    expect(panel.style.width).toBe('300px');
    fireEvent.mouseMove(document, { clientX: 520 });
    expect(panel.style.width).toBe('460px');
    fireEvent.mouseUp(container.querySelector('.main-panel'));
    fireEvent.mouseMove(document, { clientX: 2000 });
    expect(panel.style.width).toBe('460px');

    Object.defineProperty(row, 'clientWidth', { configurable: true, value: 800 });
    fireEvent.mouseDown(container.querySelector('.resizer'), { clientX: 0 });
    fireEvent.mouseMove(document, { clientX: 300 });
    expect(panel.style.width).toBe('300px');
  });
});

describe('export preconditions and the plain browser', () => {
  it('warns while a run is under way, then exports normally', async () => {
    const { container } = render(<App />);
    await addFiles(container, [imageFile('a.jpg')]);
    await compress();
    const release = [];
    const toBlob = HTMLCanvasElement.prototype.toBlob;
    HTMLCanvasElement.prototype.toBlob = function held(...args) {
      release.push(() => toBlob.apply(this, args));
    };
    fireEvent.click(screen.getByRole('button', { name: '开始压缩' }));
    expect(screen.getByRole('button', { name: '处理中…' }).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: '导出压缩结果' }));
    await screen.findByText('正在压缩中，请等待压缩完成后再导出。');
    expect(native.files.size).toBe(0);
    await waitFor(() => expect(release.length).toBe(1));
    release[0]();
    await screen.findByRole('button', { name: '开始压缩' });
    fireEvent.click(screen.getByRole('button', { name: '我知道了' }));
    fireEvent.click(screen.getByRole('button', { name: '导出压缩结果' }));
    await screen.findByText('导出成功');
    expect([...native.files.keys()]).toEqual(['/home/u/Kelvadra/a_Kelvadra.jpg']);
  });

  it('outside the desktop window offers downloads and refuses the folder choice', async () => {
    native.desktop = false;
    const downloads = [];
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function clicked() {
      downloads.push(this.download);
    });
    const { container } = render(<App />);
    fireEvent.click(screen.getByRole('button', { name: '设置输出文件夹' }));
    expect(window.alert).toHaveBeenCalledWith('请在桌面客户端中使用“设置输出文件夹”功能。');
    await addFiles(container, [imageFile('a.jpg'), imageFile('b.png', 5, 5, 'image/png')]);
    await compress();
    fireEvent.click(screen.getByRole('button', { name: '导出压缩结果' }));
    await screen.findByText('导出成功');
    expect(container.querySelector('.notice-modal-body').textContent).toBe(
      '导出成功：已保存 2 张图片。\n保存文件夹：浏览器默认下载目录',
    );
    expect(downloads).toEqual(['a_Kelvadra.jpg', 'b_Kelvadra.jpg']);
    expect(liveUrls.size).toBe(6);
    expect(screen.queryByText(/已保存：/)).toBeNull();
    click.mockRestore();
  });
});
