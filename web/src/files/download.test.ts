// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { downloadBlob, sanitizeFileName } from './download';
import { watchDownloads } from './projectFiles.testing';

describe('sanitizeFileName', () => {
  it.each([
    ['a/b:c?d', 'a_b_c_d'],
    ['<>:"/\\|?*', '_________'],
    ['tab\there\u0001\u001f', 'tab_here__'],
    ['name. . .', 'name'],
    ['  padded  ', 'padded'],
    ['\u3000ideographic space\u3000', 'ideographic space'],
    ['. . .', ''],
    ['..', ''],
    ['.hidden', '.hidden'],
    ['v1.2 final', 'v1.2 final'],
    ['中文 项目', '中文 项目'],
    ['lone \ud83d and \ude00, a pair \ud83d\ude00', 'lone \ufffd and \ufffd, a pair \ud83d\ude00'],
    ['', ''],
  ])('%j becomes %j', (input, expected) => {
    expect(sanitizeFileName(input)).toBe(expected);
  });
});

describe('downloadBlob', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it('clicks an attached anchor, removes it and keeps the URL for 15 seconds', () => {
    vi.useFakeTimers();
    const watch = watchDownloads();
    try {
      const blob = new Blob(['x']);
      downloadBlob(blob, 'graph.png');
      expect(watch.downloads).toEqual([{ name: 'graph.png', blob, attached: true }]);
      expect(document.querySelector('a')).toBeNull();
      vi.advanceTimersByTime(14999);
      expect(watch.revoked).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      expect(watch.revoked).toHaveBeenCalledWith('blob:test/1');
    } finally {
      watch.restore();
    }
  });
});
