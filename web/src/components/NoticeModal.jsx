import DialogModal from './DialogModal.jsx';

const TITLES = { error: '导出失败', warning: '提示' };

export default function NoticeModal({ notice, onClose }) {
  return (
    <DialogModal
      title={TITLES[notice.kind] ?? '导出成功'}
      onOverlayClick={onClose}
      footer={
        <button type="button" className="btn primary" onClick={onClose}>
          我知道了
        </button>
      }
    >
      <pre className="notice-text">{notice.message}</pre>
    </DialogModal>
  );
}
