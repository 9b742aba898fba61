import { useCallback, useState } from 'react';
import { DEFAULT_MAX_HEIGHT, DEFAULT_MAX_WIDTH } from '../lib/settingsRules.js';

export const DEFAULT_SETTINGS = {
  smartMode: true,
  targetKb: 300,
  qualityLevel: 'high',
  limitSize: false,
  maxWidthText: DEFAULT_MAX_WIDTH,
  maxHeightText: DEFAULT_MAX_HEIGHT,
  outputFormat: 'jpg',
  outputFolder: '',
  fileSuffix: '_Kelvadra',
};

// Held in page memory only: every start begins with the defaults.
export function useSettings() {
  const [settings, setSettings] = useState(DEFAULT_SETTINGS);
  const update = useCallback((changes) => setSettings((current) => ({ ...current, ...changes })), []);
  return { settings, update };
}
