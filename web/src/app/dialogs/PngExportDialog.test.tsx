// @vitest-environment jsdom
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { setLanguage } from '../../i18n';
import { cleanup, click, query, render } from '../../ui/render.testing';
import { buttonByText, pressEscape, stubModalDialogs, typeInto } from './dialogs.testing';
import { PngExportDialog } from './PngExportDialog';
import type { ExportBounds, ExportSize, PngExporter, RenderProgress } from './pngExportForm';

interface Snapshot {
  bounds: ExportBounds;
  tag: string;
}

const snapshot: Snapshot = { bounds: { x: 0, y: 0, width: 100, height: 50 }, tag: 'canvas' };
const png = new Blob(['png'], { type: 'image/png' });

/** A settable promise, to hold the export half way. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((done, fail) => {
    resolve = done;
    reject = fail;
  });
  return { promise, resolve, reject };
}

function fakeExporter(save: () => Promise<boolean> = async () => true) {
  return {
    PNG_DEFAULT_MARGIN: 8,
    // Margins are whole percent of a 2x image; refuses anything above 50 %.
    planExportSize: vi.fn((bounds: ExportBounds, h: number, v: number) =>
      Number.isFinite(h) && Number.isFinite(v) && h >= 0 && v >= 0 && h <= 50 && v <= 50
        ? { width: bounds.width * 2 + 2 * h, height: bounds.height * 2 + 2 * v, scale: 2, marginX: h, marginY: v }
        : undefined,
    ),
    renderCanvasPng: vi.fn(async (_snapshot: Snapshot, _size: ExportSize, _onProgress?: (progress: RenderProgress) => void): Promise<Blob> => png),
    savePngFile: vi.fn(save),
  } satisfies PngExporter<Snapshot>;
}

let restoreDialogs: () => void;
beforeAll(() => {
  restoreDialogs = stubModalDialogs();
});
afterAll(() => restoreDialogs());
beforeEach(() => setLanguage('en'));
afterEach(() => cleanup());

function show(exporter: PngExporter<Snapshot>, onClose = vi.fn()) {
  render(<PngExportDialog snapshot={snapshot} name="Plan - Main" onClose={onClose} exporter={exporter} />);
  const [horizontal, vertical] = document.querySelectorAll<HTMLInputElement>('.png-export-margins input');
  return { onClose, horizontal: horizontal!, vertical: vertical!, submit: query<HTMLButtonElement>('button[type="submit"]') };
}

async function submit(button: HTMLButtonElement) {
  await act(async () => {
    button.click();
  });
}

const sizeLine = () => query('.png-export-size').textContent;

describe('PngExportDialog', () => {
  it('starts at the default margins and follows every edit', () => {
    const { horizontal, vertical, submit } = show(fakeExporter());
    expect([horizontal.value, vertical.value]).toEqual(['8', '8']);
    expect(sizeLine()).toBe('Image size: 216 × 116 pixels');
    expect(document.activeElement).toBe(submit);

    typeInto(vertical, '0');
    expect(sizeLine()).toBe('Image size: 216 × 100 pixels');
    typeInto(horizontal, '');
    expect(sizeLine()).toBe('Adjust the margins to get a valid image size.');
    expect(submit.disabled).toBe(true);
    typeInto(horizontal, '80');
    expect(submit.disabled).toBe(true);
  });

  it('renders and saves under the given name, then closes', async () => {
    const exporter = fakeExporter();
    const { onClose, submit: button } = show(exporter);
    await submit(button);
    expect(exporter.renderCanvasPng).toHaveBeenCalledWith(snapshot, { width: 216, height: 116, scale: 2, marginX: 8, marginY: 8 }, expect.any(Function));
    expect(exporter.savePngFile).toHaveBeenCalledWith(png, 'Plan - Main');
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('stays open without an error when the save dialog is cancelled', async () => {
    const { onClose, submit: button } = show(fakeExporter(async () => false));
    await submit(button);
    expect(onClose).not.toHaveBeenCalled();
    expect(document.querySelector('.cloud-error')).toBeNull();
    expect(button.disabled).toBe(false);
  });

  it('shows a failure and allows another try', async () => {
    const exporter = fakeExporter(() => Promise.reject('Use a .png file extension.'));
    const { onClose, submit: button } = show(exporter);
    await submit(button);
    expect(query('.cloud-error').textContent).toBe('Could not export PNG: Use a .png file extension.');
    expect(query('.cloud-error').getAttribute('role')).toBe('alert');
    expect(onClose).not.toHaveBeenCalled();

    exporter.savePngFile.mockImplementation(async () => true);
    await submit(button);
    expect(document.querySelector('.cloud-error')).toBeNull();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('ignores every way of closing, and a second export, while it exports', async () => {
    const pending = deferred<boolean>();
    const exporter = fakeExporter(() => pending.promise);
    const { onClose, horizontal, submit: button } = show(exporter);
    await submit(button);
    expect(button.textContent).toBe('Exporting…');
    expect([button.disabled, horizontal.disabled, buttonByText('Cancel').disabled]).toEqual([true, true, true]);

    const dialog = query<HTMLDialogElement>('dialog');
    pressEscape(dialog);
    click(dialog);
    click(query('[aria-label="Close file dialog"]'));
    await act(async () => {
      query<HTMLFormElement>('form').dispatchEvent(new Event('submit', { bubbles: true, cancelable: true }));
    });
    expect(onClose).not.toHaveBeenCalled();
    expect(exporter.renderCanvasPng).toHaveBeenCalledTimes(1);

    await act(async () => pending.resolve(false));
    expect(button.textContent).toBe('Export PNG');
    pressEscape(dialog);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('shows how many pictures are ready while the export waits for them, then how much of the image is drawn', async () => {
    const step = deferred<void>();
    const drawing = deferred<Blob>();
    const exporter = fakeExporter();
    exporter.renderCanvasPng.mockImplementation(async (_snapshot, _size, onProgress) => {
      onProgress?.({ pictures: { total: 3, loading: 2 } });
      await step.promise;
      onProgress?.({ drawn: 0.4 });
      return drawing.promise;
    });
    const { submit: button } = show(exporter);
    await submit(button);
    expect(query('.png-export-pictures').textContent).toBe('Waiting for images: 1 of 3 ready…');
    expect(document.querySelector('progress')).toBeNull();
    await act(async () => step.resolve());
    expect(document.querySelector('.png-export-pictures')).toBeNull();
    const bar = query<HTMLProgressElement>('progress');
    expect([bar.value, bar.getAttribute('aria-label')]).toEqual([0.4, 'Export progress']);
    await act(async () => drawing.resolve(png));
    expect(document.querySelector('progress')).toBeNull();
  });

  it('does not close whatever replaced it when the export finishes late', async () => {
    const pending = deferred<boolean>();
    const { onClose, submit: button } = show(fakeExporter(() => pending.promise));
    await submit(button);
    cleanup();
    await act(async () => pending.resolve(true));
    expect(onClose).not.toHaveBeenCalled();
  });
});
