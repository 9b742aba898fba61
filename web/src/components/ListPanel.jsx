import FileRow from './FileRow.jsx';
import { UploadIcon } from './Icons.jsx';

function isOutside(event, element) {
  const rect = element.getBoundingClientRect();
  return (
    event.clientX < rect.left || event.clientX > rect.right || event.clientY < rect.top || event.clientY > rect.bottom
  );
}

export default function ListPanel({
  width,
  imageList,
  compressedCount,
  dragActive,
  setDragActive,
  fileInputRef,
  onFiles,
  onPreview,
  onRemove,
  onClear,
}) {
  const openPicker = () => fileInputRef.current?.click();
  const hold = (event) => {
    event.preventDefault();
    event.stopPropagation();
  };
  const dragHandlers = {
    onDragEnter: (event) => {
      hold(event);
      setDragActive(true);
    },
    onDragOver: (event) => {
      hold(event);
      setDragActive(true);
    },
    onDragLeave: (event) => {
      hold(event);
      if (isOutside(event, event.currentTarget)) setDragActive(false);
    },
    onDrop: (event) => {
      hold(event);
      setDragActive(false);
      const files = event.dataTransfer?.files;
      if (files && files.length > 0) onFiles(Array.from(files));
    },
  };
  return (
    <section className="list-panel" style={{ width }}>
      <div className="list-header">
        <h3 className="panel-title">待压缩图片</h3>
        <div className="list-tools">
          <span className="badge">{`共 ${imageList.length} 张，已压缩 ${compressedCount} 张`}</span>
          <button type="button" className="btn" onClick={openPicker}>
            <UploadIcon size={16} />
            添加图片
          </button>
          <button type="button" className="btn" disabled={imageList.length === 0} onClick={onClear}>
            清空图片
          </button>
        </div>
      </div>
      <div
        className={`dropzone${dragActive ? ' dragging' : ''}`}
        data-testid="dropzone"
        onClick={openPicker}
        {...dragHandlers}
      >
        <input
          ref={fileInputRef}
          className="hidden-file"
          type="file"
          accept="image/*"
          multiple
          onClick={(e) => e.stopPropagation()}
          onChange={(event) => onFiles(Array.from(event.target.files ?? []))}
        />
        {imageList.length === 0 ? (
          <div className="dropzone-empty">
            <div>将图片拖拽到这里</div>
            <span className="badge">或点击选择图片</span>
          </div>
        ) : (
          <div className="file-list">
            {imageList.map((item) => (
              <FileRow key={item.id} item={item} onPreview={onPreview} onRemove={onRemove} />
            ))}
          </div>
        )}
      </div>
    </section>
  );
}
