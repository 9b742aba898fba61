import { useOverlayDismiss } from './useOverlayDismiss.js';

// The dialog overlay shared by the account, notice and duplicate-name modals: a click
// on the dimmed area calls onOverlayClick; clicks inside the box stay inside it.
export default function DialogModal({ title, children, footer, onOverlayClick }) {
  const dismiss = useOverlayDismiss(onOverlayClick);
  return (
    <div className="notice-modal-overlay" {...dismiss}>
      <div
        className="notice-modal-content"
        role="dialog"
        aria-modal="true"
        onClick={(event) => event.stopPropagation()}
      >
        <div className="notice-modal-header">{title}</div>
        <div className="notice-modal-body">{children}</div>
        <div className="notice-modal-footer">{footer}</div>
      </div>
    </div>
  );
}
