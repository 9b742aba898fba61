import { describe, expect, it } from 'vitest';
import { displayName, keepNickName, normalizeAccount } from './accountRecord.js';
import { errorAsJsonText, errorText } from './errorText.js';
import { trimWhiteSpace } from './whiteSpace.js';

describe('normalizeAccount', () => {
  it.each([
    ['keeps a nickName', { uid: '7', token: 't', nickName: '小明' }, { uid: '7', token: 't', nickName: '小明' }],
    ['defaults an empty nickName', { uid: '10086', token: 't', nickName: '' }, { uid: '10086', token: 't', nickName: '用户10086' }],
    ['defaults a missing nickName', { uid: '5', token: 't' }, { uid: '5', token: 't', nickName: '用户5' }],
    ['keeps a nickName of blanks', { uid: '5', token: 't', nickName: '  ' }, { uid: '5', token: 't', nickName: '  ' }],
    ['takes only the three fields', { uid: '1', token: 't', nickName: 'a', extra: 1 }, { uid: '1', token: 't', nickName: 'a' }],
    ['empty uid gives the bare default', { uid: '', token: 't', nickName: '' }, { uid: '', token: 't', nickName: '用户' }],
  ])('%s', (_name, answer, expected) => {
    expect(normalizeAccount(answer)).toStrictEqual(expected);
  });
});

describe('keepNickName', () => {
  const refreshed = { uid: '1', token: 't', nickName: '新名字' };
  it.each([
    ['a non-empty previous nickName wins', { nickName: '旧名字' }, '旧名字'],
    ['an empty previous nickName gives way', { nickName: '' }, '新名字'],
    ['a missing previous nickName gives way', {}, '新名字'],
    ['a non-text previous nickName gives way', { nickName: 42 }, '新名字'],
  ])('%s', (_name, previous, expected) => {
    expect(keepNickName(refreshed, previous).nickName).toBe(expected);
  });
});

describe('displayName', () => {
  it.each([
    [{ uid: '1', nickName: '阿华' }, '阿华'],
    [{ uid: '1', nickName: '' }, ''],
    [{ uid: '9' }, '用户9'],
    [{ uid: '9', nickName: 3 }, '用户9'],
  ])('%j shows %j', (account, expected) => {
    expect(displayName(account)).toBe(expected);
  });
});

describe('trimWhiteSpace', () => {
  it.each([
    ['  a@b.c  ', 'a@b.c'],
    ['\n\t a@b.c\r\n', 'a@b.c'],
    ['\u3000a b\u00a0', 'a b'],
    ['\u0085x\u2029', 'x'],
    ['\ufeffx', '\ufeffx'],
    ['   ', ''],
  ])('%j becomes %j', (text, expected) => {
    expect(trimWhiteSpace(text)).toBe(expected);
  });
});

describe('error texts', () => {
  const cyclic = {};
  cyclic.self = cyclic;
  it.each([
    ['a command text is quoted', '邮箱和密码不能为空', '"邮箱和密码不能为空"'],
    ['quotes, backslashes and controls are escaped', 'a"b\\c\nd', '"a\\"b\\\\c\\nd"'],
    ['an Error writes its text form', new Error('x'), '"Error: x"'],
    ['undefined falls back to its text', undefined, 'undefined'],
    ['a cyclic value falls back to its text', cyclic, '[object Object]'],
    ['a BigInt falls back to its text', 12n, '12'],
  ])('%s', (_name, value, expected) => {
    expect(errorAsJsonText(value)).toBe(expected);
  });

  it.each([
    ['用户取消登录', '用户取消登录'],
    [new Error('仅桌面'), 'Error: 仅桌面'],
  ])('error text of %s', (value, expected) => {
    expect(errorText(value)).toBe(expected);
  });
});
