import { useRef } from 'react';
import { CrossIcon } from './Icons.jsx';
import { useOverlayDismiss } from './useOverlayDismiss.js';
import { useDecodedImage } from './useDecodedImage.js';

export default function PreviewModal({ item, side, onSide, onClose }) {
  const showOut = side === 'out' && Boolean(item.out);
  const shown = showOut ? item.out : item.orig;
  const title = `${item.file.name}${showOut ? ' (压缩后)' : ' (原始)'}`;
  const dismiss = useOverlayDismiss(onClose);
  const imageRef = useRef(null);
  // Not painted until decoded: see useDecodedImage.
  const decoded = useDecodedImage(imageRef, shown.url);
  return (
    <div className="preview-modal-overlay" {...dismiss}>
      <div className="preview-modal-content" role="dialog" aria-modal="true" onClick={(e) => e.stopPropagation()}>
        <div className="preview-modal-header">
          <div className="preview-modal-title">
            <div className="preview-title">{title}</div>
            <span className="badge">{`${shown.w}×${shown.h} • ${shown.sizeKb} KB`}</span>
          </div>
          <div className="preview-switch">
            <button
              type="button"
              className={`switch-btn${side === 'orig' ? ' active' : ''}`}
              onClick={() => onSide('orig')}
            >
              原始
            </button>
            <button
              type="button"
              className={`switch-btn${side === 'out' ? ' active' : ''}`}
              disabled={!item.out}
              onClick={() => onSide('out')}
            >
              压缩后
            </button>
          </div>
          <button type="button" className="preview-close" aria-label="关闭" onClick={onClose}>
            <CrossIcon size={20} />
          </button>
        </div>
        <div className="preview-modal-body">
          <img
            ref={imageRef}
            className="preview-image"
            src={shown.url}
            alt={title}
            decoding="async"
            style={decoded ? undefined : { visibility: 'hidden' }}
          />
        </div>
      </div>
    </div>
  );
}
