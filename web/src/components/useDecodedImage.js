import { useEffect, useState } from 'react';

// Whether the image element in `ref` has decoded `url`. A photo painted before it is
// decoded is decoded on the page's thread in the middle of the paint (seconds for a
// large photo, and input waits meanwhile); asked for first, it is decoded in the
// background. A failed decoding counts as done: the element then shows what it can.
export function useDecodedImage(ref, url) {
  const [decodedUrl, setDecodedUrl] = useState(null);
  useEffect(() => {
    const image = ref.current;
    let current = true;
    const done = () => {
      if (current) setDecodedUrl(url);
    };
    if (image && typeof image.decode === 'function') image.decode().then(done, done);
    else done();
    return () => {
      current = false;
    };
  }, [ref, url]);
  return decodedUrl === url;
}
