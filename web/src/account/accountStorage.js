// The signed-in account kept in the page's local storage across runs.

export const ACCOUNT_STORAGE_KEY = 'kelvadra_app_account';

function isFilledText(value) {
  return typeof value === 'string' && value !== '';
}

// The stored account as stored, or null; a value that restores no account
// is removed.
export function restoreStoredAccount(storage) {
  const stored = readStored(storage);
  if (stored === null) storage.removeItem(ACCOUNT_STORAGE_KEY);
  return stored;
}

function readStored(storage) {
  const text = storage.getItem(ACCOUNT_STORAGE_KEY);
  if (!text) return null;
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
  if (!isFilledText(value.uid) || !isFilledText(value.token)) return null;
  return value;
}

export function saveAccount(storage, account) {
  if (account) {
    storage.setItem(
      ACCOUNT_STORAGE_KEY,
      JSON.stringify({ uid: account.uid, token: account.token, nickName: account.nickName }),
    );
  } else {
    storage.removeItem(ACCOUNT_STORAGE_KEY);
  }
}
