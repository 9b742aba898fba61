import { useCallback, useRef, useState } from 'react';
import { useAccount } from './account/useAccount.js';
import ListPanel from './components/ListPanel.jsx';
import SettingsPanel from './components/SettingsPanel.jsx';
import PreviewModal from './components/PreviewModal.jsx';
import NoticeModal from './components/NoticeModal.jsx';
import ClashModal from './components/ClashModal.jsx';
import { useSettings } from './hooks/useSettings.js';
import { useImageList } from './hooks/useImageList.js';
import { useResizer } from './hooks/useResizer.js';
import { useCompression } from './hooks/useCompression.js';
import { useClashPrompt, useExport, useNotice } from './hooks/useExport.js';
import { useNativeDrop } from './hooks/useNativeDrop.js';
import { useWindowDragSuppression } from './hooks/useWindowDragSuppression.js';

export default function App() {
  useWindowDragSuppression();
  const account = useAccount();
  const { settings, update } = useSettings();
  const [dragActive, setDragActive] = useState(false);
  const fileInputRef = useRef(null);
  const contentRef = useRef(null);
  const { listWidth, startResize } = useResizer(contentRef);

  const [lastSavedPath, setLastSavedPath] = useState('');
  const onCleared = useCallback(() => setLastSavedPath(''), []);
  const list = useImageList({ onCleared });
  const { imageList } = list;

  const { compressing, compressingRef, startCompression } = useCompression({
    listRef: list.listRef,
    updateList: list.updateList,
    settings,
  });
  const { notice, showNotice, closeNotice } = useNotice();
  const { clashPrompt, askNameClash, answerNameClash } = useClashPrompt();
  const exporter = useExport({
    listRef: list.listRef,
    settings,
    update,
    compressingRef,
    showNotice,
    askNameClash,
    setLastSavedPath,
  });

  useNativeDrop({ appendItems: list.appendItems, setDragActive });

  const compressedCount = imageList.filter((item) => item.out).length;
  const canStart = imageList.length > 0 && !compressing;

  return (
    <div className="app">
      <header className="header">
        <img src="/favicon.ico" width="20" height="20" alt="" />
        <span className="title">Kelvadra</span>
        <span className="badge">拖拽导入 / 批量压缩 / 批量导出</span>
        <div className="header-actions">{account.headerControl}</div>
      </header>

      <div className="content" ref={contentRef}>
        <ListPanel
          width={listWidth}
          imageList={imageList}
          compressedCount={compressedCount}
          dragActive={dragActive}
          setDragActive={setDragActive}
          fileInputRef={fileInputRef}
          onFiles={list.addFiles}
          onPreview={list.openPreview}
          onRemove={list.removeItem}
          onClear={list.clearList}
        />
        <div className="resizer" onMouseDown={startResize} />
        <SettingsPanel settings={settings} update={update} onChooseFolder={exporter.chooseOutputFolder} />
      </div>

      <footer className="footer">
        <button type="button" className="btn" disabled={!canStart} onClick={startCompression}>
          {compressing ? '处理中…' : '开始压缩'}
        </button>
        <button
          type="button"
          className="btn primary"
          disabled={exporter.exporting || compressedCount === 0}
          onClick={exporter.exportResults}
        >
          {exporter.exporting ? '导出中…' : '导出压缩结果'}
        </button>
      </footer>
      {lastSavedPath && (
        <footer className="footer">
          <span className="badge">{`已保存：${lastSavedPath}`}</span>
        </footer>
      )}
      {account.statusText && (
        <footer className="footer">
          <span className="badge">{account.statusText}</span>
        </footer>
      )}

      {list.previewItem && (
        <PreviewModal
          item={list.previewItem}
          side={list.previewSide}
          onSide={list.setPreviewSide}
          onClose={list.closePreview}
        />
      )}
      {account.modal}
      {notice && <NoticeModal notice={notice} onClose={closeNotice} />}
      {clashPrompt && <ClashModal files={clashPrompt.files} onAnswer={answerNameClash} />}
    </div>
  );
}
