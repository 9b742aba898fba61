function OutlineIcon({ size = 24, className, children }) {
  return (
    <svg
      className={className}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth="2"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      {children}
    </svg>
  );
}

function FilledIcon({ size = 24, className, children }) {
  return (
    <svg className={className} width={size} height={size} viewBox="0 0 800 800" fill="currentColor" aria-hidden="true">
      {children}
    </svg>
  );
}

export function FolderIcon(props) {
  return (
    <OutlineIcon {...props}>
      <path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z" />
    </OutlineIcon>
  );
}

export function UploadIcon(props) {
  return (
    <OutlineIcon {...props}>
      <path d="M12 15V3" />
      <path d="m7 8 5-5 5 5" />
      <path d="M3 15v4a2 2 0 0 0 2 2h14a2 2 0 0 0 2-2v-4" />
    </OutlineIcon>
  );
}

export function EyeIcon(props) {
  return (
    <OutlineIcon {...props}>
      <path d="M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z" />
      <circle cx="12" cy="12" r="3" />
    </OutlineIcon>
  );
}

export function CrossIcon(props) {
  return (
    <OutlineIcon {...props}>
      <path d="M18 6 6 18" />
      <path d="m6 6 12 12" />
    </OutlineIcon>
  );
}

// Smart mode: a target with its centre hit.
export function TargetIcon(props) {
  return (
    <FilledIcon {...props}>
      <path
        fillRule="evenodd"
        d="M400 40a360 360 0 1 1 0 720a360 360 0 1 1 0-720zm0 100a260 260 0 1 0 0 520a260 260 0 1 0 0-520zm0 100a160 160 0 1 1 0 320a160 160 0 1 1 0-320zm0 100a60 60 0 1 0 0 120a60 60 0 1 0 0-120z"
      />
    </FilledIcon>
  );
}

// Manual mode: three sliders.
export function SlidersIcon(props) {
  return (
    <FilledIcon {...props}>
      <path d="M80 170h640v60H80zM80 370h640v60H80zM80 570h640v60H80z" />
      <path d="M260 100h100v200H260zM460 300h100v200H460zM200 500h100v200H200z" />
    </FilledIcon>
  );
}
