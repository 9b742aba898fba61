import { useState } from 'react';

// A number field whose every change stores `rule(text)` at once, so that a run started
// meanwhile reads a valid value, while the field keeps showing the text as typed:
// showing the stored value at each key would turn the "2" of "200" into the rule's
// minimum, or an emptied field into its default, and the next key would go on from
// there. The stored value is shown once the field loses the focus, or on Enter.
export default function RuleNumberField({ value, rule, onValue }) {
  const [typed, setTyped] = useState(null);
  const showStored = () => setTyped(null);
  return (
    <input
      className="input"
      type="number"
      min="10"
      max="10000"
      // As a text: a number would let React keep a typed "0300" that equals it loosely.
      value={typed ?? String(value)}
      onChange={(event) => {
        setTyped(event.target.value);
        onValue(rule(event.target.value));
      }}
      onBlur={showStored}
      onKeyDown={(event) => {
        if (event.key === 'Enter') showStored();
      }}
    />
  );
}
