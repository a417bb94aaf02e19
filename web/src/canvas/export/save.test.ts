import { beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../../i18n';
import { exportFileName, pngExportBody, pngExportHeader, savePngFile } from './save';

const host = vi.hoisted(() => ({ desktop: true, invoke: vi.fn<(name: string, body: unknown) => Promise<unknown>>() }));
const downloads = vi.hoisted(() => vi.fn<(blob: Blob, name: string) => void>());

vi.mock('../../host', () => ({
  get isDesktop() {
    return host.desktop;
  },
  invokeCommand: (name: string, body: unknown) => host.invoke(name, body),
}));
vi.mock('../../files/download', async (original) => ({
  ...(await original<typeof import('../../files/download')>()),
  downloadBlob: downloads,
}));


const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3]);

/** Splits a raw body the way the host does: at the first line feed. */
function splitBody(body: ArrayBuffer): { header: unknown; png: number[] } {
  const bytes = new Uint8Array(body);
  const newline = bytes.indexOf(0x0a);
  return { header: JSON.parse(new TextDecoder().decode(bytes.subarray(0, newline))), png: [...bytes.subarray(newline + 1)] };
}

describe('exportFileName', () => {
  it.each([
    ['Flow: a/b - Main', 'Flow_ a_b - Main.png'],
    ['', 'Kelvaris.png'],
    ['  ...  ', 'Kelvaris.png'],
    ['图表', '图表.png'],
    ['x'.repeat(80), `${'x'.repeat(64)}.png`],
    // 64 code points, not 64 UTF-16 units: the pair is kept whole.
    ['😀'.repeat(70), `${'😀'.repeat(64)}.png`],
    ['a\uD800b', 'a\uFFFDb.png'],
  ])('%j -> %j', (name, file) => {
    expect(exportFileName(name)).toBe(file);
  });
});

describe('pngExportBody', () => {
  it('is the compact header, one line feed, then the PNG bytes', () => {
    const header = pngExportHeader('图表.png', 'zh-CN');
    expect(header).toBe('{"filename":"图表.png","language":"zh-CN"}\n');
    const body = pngExportBody(header, PNG.buffer);
    expect(body.byteLength).toBe(new TextEncoder().encode(header).byteLength + PNG.byteLength);
    expect(splitBody(body)).toEqual({ header: { filename: '图表.png', language: 'zh-CN' }, png: [...PNG] });
  });

  it('keeps the longest possible name well inside the 1024 bytes the host scans for the line feed', () => {
    const header = pngExportHeader(exportFileName('\u{10FFFF}'.repeat(200)), 'zh-CN');
    expect(new TextEncoder().encode(header).indexOf(0x0a)).toBeLessThan(1024);
  });
});

describe('savePngFile', () => {
  const blob = new Blob([PNG], { type: 'image/png' });

  beforeEach(() => {
    host.invoke.mockReset();
    downloads.mockReset();
  });

  it('on the desktop sends the raw body to save_canvas_png and answers its result', async () => {
    host.desktop = true;
    setLanguage('en');
    host.invoke.mockResolvedValueOnce(true).mockResolvedValueOnce(false);
    await expect(savePngFile(blob, 'Flow: main')).resolves.toBe(true);
    await expect(savePngFile(blob, 'Flow: main')).resolves.toBe(false);
    const [name, body] = host.invoke.mock.calls[0];
    expect(name).toBe('save_canvas_png');
    expect(body).toBeInstanceOf(ArrayBuffer);
    expect(splitBody(body as ArrayBuffer)).toEqual({ header: { filename: 'Flow_ main.png', language: 'en' }, png: [...PNG] });
    expect(downloads).not.toHaveBeenCalled();
  });

  it("passes the host's error text on as the failure", async () => {
    host.desktop = true;
    host.invoke.mockRejectedValue('Use a .png file extension.');
    await expect(savePngFile(blob, 'x')).rejects.toBe('Use a .png file extension.');
  });

  it('in a browser starts a download and reports success', async () => {
    host.desktop = false;
    await expect(savePngFile(blob, '')).resolves.toBe(true);
    expect(downloads).toHaveBeenCalledWith(blob, 'Kelvaris.png');
    expect(host.invoke).not.toHaveBeenCalled();
  });
});
