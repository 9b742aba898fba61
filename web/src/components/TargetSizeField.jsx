import { useState } from 'react';
import { parseTargetKb } from '../lib/settingsRules.js';

// The target size in KB. Every change stores the rule's value at once, so a run started
// meanwhile has a valid target, but the field keeps showing what is being typed: showing
// the stored value at each key would turn "2" of "200" into 10 and go on from there. The
// stored value is shown once the field loses focus or on Enter.
export default function TargetSizeField({ targetKb, onTargetKb }) {
  const [typed, setTyped] = useState(null);
  const showStored = () => setTyped(null);
  return (
    <input
      className="input"
      type="number"
      min="10"
      max="10000"
      // As a text: a number would let React keep a typed "0300" that equals it loosely.
      value={typed ?? String(targetKb)}
      onChange={(event) => {
        setTyped(event.target.value);
        onTargetKb(parseTargetKb(event.target.value));
      }}
      onBlur={showStored}
      onKeyDown={(event) => {
        if (event.key === 'Enter') showStored();
      }}
    />
  );
}
