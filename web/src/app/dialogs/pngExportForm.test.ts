import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../../i18n';
import { exportFailureText, exportSizeText, plannedExportSize, type ExportSize } from './pngExportForm';

const BOUNDS = { x: -16, y: -16, width: 1032, height: 532 };
const SIZE: ExportSize = { width: 2320, height: 1160, scale: 2, marginX: 160, marginY: 80 };

beforeEach(() => setLanguage('en'));
afterEach(() => setLanguage('zh-CN'));

describe('plannedExportSize', () => {
  it.each([
    ['', '8'],
    ['8', ''],
    ['  ', '8'],
  ])('has no size while a field is empty (%j, %j)', (horizontal, vertical) => {
    const plan = vi.fn(() => SIZE);
    expect(plannedExportSize(plan, BOUNDS, horizontal, vertical)).toBeUndefined();
    expect(plan).not.toHaveBeenCalled();
  });

  it('passes the typed numbers to the planner', () => {
    const plan = vi.fn(() => SIZE);
    expect(plannedExportSize(plan, BOUNDS, '12.5', '0')).toBe(SIZE);
    expect(plan).toHaveBeenCalledWith(BOUNDS, 12.5, 0);
  });

  it('leaves text that is no number to the planner to refuse', () => {
    const plan = vi.fn(() => null);
    expect(plannedExportSize(plan, BOUNDS, 'abc', '8')).toBeUndefined();
    expect(plan).toHaveBeenCalledWith(BOUNDS, Number.NaN, 8);
  });
});

describe('texts', () => {
  it('shows the size or asks to adjust the margins', () => {
    expect(exportSizeText(SIZE)).toBe('Image size: 2320 × 1160 pixels');
    expect(exportSizeText(undefined)).toBe('Adjust the margins to get a valid image size.');
  });

  it.each([
    ['a host text', 'Use a .png file extension.', 'Could not export PNG: Use a .png file extension.'],
    ['an error with a known message', new Error('无法生成 PNG 图片。'), 'Could not export PNG: Could not generate the PNG image.'],
    ['an error without a message', new Error(''), 'Could not generate the PNG image.'],
    ['no value', undefined, 'Could not generate the PNG image.'],
    ['an object', { reason: 'x' }, 'Could not generate the PNG image.'],
  ])('describes a failure given as %s', (_label, failure, expected) => {
    expect(exportFailureText(failure)).toBe(expected);
  });
});
