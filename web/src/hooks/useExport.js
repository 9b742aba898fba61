import { useCallback, useRef, useState } from 'react';
import { isDesktopApp } from '../native/core.js';
import { defaultOutputFolder, pickFolder } from '../lib/nativeServices.js';
import { exportOutputs } from '../lib/export/exportFlow.js';
import { loadFsPath, writeOutputFile } from '../lib/export/writeOutputFile.js';
import { failureText } from '../lib/failureText.js';

export function useNotice() {
  const [notice, setNotice] = useState(null);
  const showNotice = useCallback((message, kind = 'info') => setNotice({ kind, message }), []);
  const closeNotice = useCallback(() => setNotice(null), []);
  return { notice, showNotice, closeNotice };
}

// The duplicate-name prompt holds at most one pending answer; a second answer finds
// none and only closes the (already closed) modal.
export function useClashPrompt() {
  const [clashPrompt, setClashPrompt] = useState(null);
  const pendingRef = useRef(null);
  const askNameClash = useCallback(
    (files) =>
      new Promise((resolve) => {
        pendingRef.current = resolve;
        setClashPrompt({ files });
      }),
    [],
  );
  const answerNameClash = useCallback((choice) => {
    setClashPrompt(null);
    const resolve = pendingRef.current;
    pendingRef.current = null;
    if (resolve) resolve(choice);
  }, []);
  return { clashPrompt, askNameClash, answerNameClash };
}

export function useExport({ listRef, settings, update, compressingRef, showNotice, askNameClash, setLastSavedPath }) {
  const [exporting, setExporting] = useState(false);
  const exportingRef = useRef(false);

  const chooseOutputFolder = useCallback(async () => {
    if (!isDesktopApp()) {
      alert('请在桌面客户端中使用“设置输出文件夹”功能。');
      return;
    }
    try {
      const folder = await pickFolder();
      if (folder) update({ outputFolder: folder });
      else alert('未选择文件夹，或当前权限未开启。');
    } catch (error) {
      alert(`打开目录失败：${failureText(error)}`);
    }
  }, [update]);

  const resolveOutputFolder = useCallback(async () => {
    if (settings.outputFolder) return settings.outputFolder;
    if (isDesktopApp()) return defaultOutputFolder();
    return null;
  }, [settings.outputFolder]);

  const exportResults = useCallback(async () => {
    if (exportingRef.current) return;
    if (compressingRef.current) {
      showNotice('正在压缩中，请等待压缩完成后再导出。', 'warning');
      return;
    }
    exportingRef.current = true;
    setExporting(true);
    try {
      const items = listRef.current.filter((item) => item.outBlob);
      if (items.length === 0) {
        showNotice('请先压缩图片后再导出。', 'warning');
        return;
      }
      let folder;
      try {
        folder = await resolveOutputFolder();
      } catch {
        showNotice('无法解析输出目录，请先设置输出文件夹后重试。', 'error');
        return;
      }
      const desktop = isDesktopApp();
      const { notice, savedPath } = await exportOutputs({
        items,
        suffix: settings.fileSuffix,
        folder,
        desktop,
        loadFsPath,
        askNameClash,
        writeOutputFile: (name, bytes, target) => writeOutputFile(name, bytes, target, desktop),
      });
      if (savedPath !== undefined) setLastSavedPath(savedPath);
      showNotice(notice.message, notice.kind);
    } finally {
      exportingRef.current = false;
      setExporting(false);
    }
  }, [listRef, compressingRef, showNotice, askNameClash, setLastSavedPath, resolveOutputFolder, settings.fileSuffix]);

  return { exporting, chooseOutputFolder, exportResults };
}
