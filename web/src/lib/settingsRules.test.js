import { describe, expect, it } from 'vitest';
import { digitsOrDefault, parseTargetKb } from './settingsRules.js';
import { toKb } from './kb.js';

describe('target size field', () => {
  it.each([
    ['', 10],
    ['5', 10],
    ['0', 10],
    ['-20', 10],
    ['12.9', 12],
    ['1e3', 10],
    ['25000', 25000],
    ['300', 300],
    ['10', 10],
  ])('"%s" stores %i', (text, stored) => {
    expect(parseTargetKb(text)).toBe(stored);
  });
});

describe('size limit fields', () => {
  it.each([
    ['', '1920', '1920'],
    ['', '1080', '1080'],
    ['1.5', '1920', '15'],
    ['0', '1920', '0'],
    ['064', '1920', '064'],
    ['-12', '1920', '12'],
    ['12a３4', '1920', '124'],
  ])('"%s" (default %s) stores "%s"', (text, fallback, stored) => {
    expect(digitsOrDefault(text, fallback)).toBe(stored);
  });
});

describe('KB rounding', () => {
  it.each([
    [511, 0],
    [512, 1],
    [1536, 2],
    [1535, 1],
    [0, 0],
  ])('%i bytes show %i KB', (bytes, kb) => {
    expect(toKb(bytes)).toBe(kb);
  });
});
