import { memo } from 'react';
import { CrossIcon, EyeIcon } from './Icons.jsx';

// A row draws again only when its item changes: opening a preview or a dialog leaves a
// long list as it is.
function FileRow({ item, onPreview, onRemove }) {
  return (
    <div className="file-item" onClick={(e) => e.stopPropagation()}>
      <img className="thumb" src={item.thumbUrl ?? item.orig.url} alt={item.file.name} decoding="async" />
      <div className="file-meta">
        <div className="file-name">{item.file.name}</div>
        <span className="badge">{`${item.orig.w}×${item.orig.h} • ${item.orig.sizeKb} KB`}</span>
        <span className="badge">
          {item.out ? `压缩后 ${item.out.w}×${item.out.h} • ${item.out.sizeKb} KB` : '待压缩'}
        </span>
      </div>
      <div className="file-actions">
        <button type="button" className="icon-btn" title="预览原始图片" onClick={() => onPreview(item, 'orig')}>
          <EyeIcon size={16} />
        </button>
        <button type="button" className="icon-btn" title="删除图片" onClick={() => onRemove(item.id)}>
          <CrossIcon size={16} />
        </button>
      </div>
    </div>
  );
}

export default memo(FileRow);
