// The dialog overlay: a click on the dim area closes, clicks inside the box
// stay inside, no key closes.
export default function DialogShell({ title, onClose, children, footer }) {
  return (
    <div className="notice-modal-overlay" onClick={onClose}>
      <div className="notice-modal-content" onClick={(event) => event.stopPropagation()}>
        <div className="notice-modal-header">{title}</div>
        <div className="notice-modal-body">{children}</div>
        <div className="notice-modal-footer">{footer}</div>
      </div>
    </div>
  );
}
