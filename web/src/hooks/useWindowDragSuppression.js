import { useEffect } from 'react';

// Files dropped outside the drop zone must not make the web view open them.
export function useWindowDragSuppression() {
  useEffect(() => {
    const prevent = (event) => event.preventDefault();
    window.addEventListener('dragover', prevent);
    window.addEventListener('drop', prevent);
    return () => {
      window.removeEventListener('dragover', prevent);
      window.removeEventListener('drop', prevent);
    };
  }, []);
}
