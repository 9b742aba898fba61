import { beforeEach, describe, expect, it } from 'vitest';
import { ACCOUNT_STORAGE_KEY, restoreStoredAccount, saveAccount } from './accountStorage.js';

describe('restoreStoredAccount', () => {
  beforeEach(() => window.localStorage.clear());

  it.each([
    ['not JSON', '{uid'],
    ['empty text', ''],
    ['JSON null', 'null'],
    ['a number', '5'],
    ['an array', '["1","t"]'],
    ['missing uid', '{"token":"t","nickName":"a"}'],
    ['empty uid', '{"uid":"","token":"t"}'],
    ['missing token', '{"uid":"1"}'],
    ['empty token', '{"uid":"1","token":""}'],
  ])('removes a value that is %s', (_name, stored) => {
    window.localStorage.setItem(ACCOUNT_STORAGE_KEY, stored);
    expect(restoreStoredAccount(window.localStorage)).toBeNull();
    expect(window.localStorage.getItem(ACCOUNT_STORAGE_KEY)).toBeNull();
  });

  it('starts signed out without a stored value', () => {
    expect(restoreStoredAccount(window.localStorage)).toBeNull();
  });

  it('restores a record as stored and keeps the key', () => {
    const stored = '{"uid":"1","token":"t","nickName":""}';
    window.localStorage.setItem(ACCOUNT_STORAGE_KEY, stored);
    expect(restoreStoredAccount(window.localStorage)).toStrictEqual({ uid: '1', token: 't', nickName: '' });
    expect(window.localStorage.getItem(ACCOUNT_STORAGE_KEY)).toBe(stored);
  });
});

describe('saveAccount', () => {
  it('writes the three keys in order and removes the key for no account', () => {
    saveAccount(window.localStorage, { token: 't', nickName: '阿', uid: '1', extra: true });
    expect(window.localStorage.getItem(ACCOUNT_STORAGE_KEY)).toBe('{"uid":"1","token":"t","nickName":"阿"}');
    saveAccount(window.localStorage, null);
    expect(window.localStorage.getItem(ACCOUNT_STORAGE_KEY)).toBeNull();
  });
});
