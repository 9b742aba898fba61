import DialogModal from './DialogModal.jsx';

export default function ClashModal({ files, onAnswer }) {
  const message = `以下文件已存在：\n${files.join('\n')}\n\n请选择处理方式：`;
  return (
    <DialogModal
      title="发现重名文件"
      onOverlayClick={() => onAnswer('cancel')}
      footer={
        <>
          <button type="button" className="btn" onClick={() => onAnswer('cancel')}>
            取消导出
          </button>
          <button type="button" className="btn" onClick={() => onAnswer('rename')}>
            自动重命名
          </button>
          <button type="button" className="btn primary" onClick={() => onAnswer('overwrite')}>
            覆盖
          </button>
        </>
      }
    >
      <pre className="notice-text">{message}</pre>
    </DialogModal>
  );
}
