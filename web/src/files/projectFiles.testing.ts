// Fakes of the browser's file handles and pickers for the project file tests.
import { vi } from 'vitest';

export interface FakeHandleFailures {
  write?: unknown;
  close?: unknown;
  abort?: unknown;
}

export interface FakeFile {
  handle: FileSystemFileHandle;
  /** What the file holds; a write lands only when its stream closes. */
  contents(): string;
  aborted(): boolean;
}

export function fakeFileHandle(initial = '', failures: FakeHandleFailures = {}, name = 'diagram.kelvaris'): FakeFile {
  let contents = initial;
  let aborted = false;
  const handle = {
    kind: 'file',
    name,
    getFile: async () => new File([contents], name),
    createWritable: async () => {
      let pending = '';
      return {
        write: async (text: string) => {
          if (failures.write) throw failures.write;
          pending += text;
        },
        close: async () => {
          if (failures.close) throw failures.close;
          contents = pending;
        },
        abort: async () => {
          aborted = true;
          if (failures.abort) throw failures.abort;
        },
      };
    },
  };
  return { handle: handle as unknown as FileSystemFileHandle, contents: () => contents, aborted: () => aborted };
}

type Picker = (...args: never[]) => Promise<unknown>;
const PICKERS = ['showOpenFilePicker', 'showSaveFilePicker'] as const;

/** Installs a picker on the window; `removePickers` takes them away again. */
export function installPicker(name: (typeof PICKERS)[number], impl: Picker) {
  const picker = vi.fn(impl);
  (window as unknown as Record<string, unknown>)[name] = picker;
  return picker;
}

export function removePickers(): void {
  for (const name of PICKERS) delete (window as unknown as Record<string, unknown>)[name];
}

export function domError(name: string): DOMException {
  return new DOMException(`${name} raised`, name);
}

/** Captures the downloads the page starts: the anchor's name and the blob behind its URL. */
export function watchDownloads() {
  // jsdom has no object URLs; replace them with a table of our own.
  const urls = URL as unknown as Record<'createObjectURL' | 'revokeObjectURL', unknown>;
  const original = { create: urls.createObjectURL, revoke: urls.revokeObjectURL };
  const blobs = new Map<string, Blob>();
  let next = 0;
  urls.createObjectURL = vi.fn((blob: Blob) => {
    const url = `blob:test/${(next += 1)}`;
    blobs.set(url, blob);
    return url;
  });
  const revoked = vi.fn((url: string) => void blobs.delete(url));
  urls.revokeObjectURL = revoked;
  const downloads: { name: string; blob: Blob | undefined; attached: boolean }[] = [];
  const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    downloads.push({ name: this.download, blob: blobs.get(this.href), attached: this.isConnected });
  });
  return {
    downloads,
    revoked,
    restore() {
      urls.createObjectURL = original.create;
      urls.revokeObjectURL = original.revoke;
      click.mockRestore();
    },
  };
}
