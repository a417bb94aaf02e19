// File names and downloads shared by project saving and image export.

// Characters no common file system accepts in a name, and the C0 controls.
const UNSAFE_CHARACTERS = /[<>:"/\\|?*\u0000-\u001f]/g;
// A surrogate without its partner has no UTF-8 form: no file name can hold it,
// and the desktop host refuses it in a command's argument.
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
const TRAILING_DOTS_AND_SPACES = /[.\s]+$/u;

/** Delay before a download's object URL is released; the browser must have read it by then. */
export const DOWNLOAD_URL_LIFETIME_MS = 15000;

/**
 * A text usable as a file name: unsafe characters become "_", a lone
 * surrogate U+FFFD, trailing dots and spaces go (some systems drop them
 * silently, "." and ".." are not files), then surrounding white space. May be empty.
 */
export function sanitizeFileName(text: string): string {
  return text
    .replace(LONE_SURROGATE, '\uFFFD')
    .replace(UNSAFE_CHARACTERS, '_')
    .replace(TRAILING_DOTS_AND_SPACES, '')
    .trim();
}

/** Starts a browser download of the blob under the given name. */
export function downloadBlob(blob: Blob, name: string): void {
  const url = URL.createObjectURL(blob);
  const anchor = document.createElement('a');
  anchor.href = url;
  anchor.download = name;
  document.body.append(anchor);
  try {
    anchor.click();
  } finally {
    anchor.remove();
    setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
  }
}
