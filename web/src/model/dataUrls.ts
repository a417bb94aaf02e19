// `data:` URLs inside a picture: found wherever markup or a style sheet may
// hold one, and decoded as the engine decodes them.

/** Every `data:` URL in a text: the whole text when it is one, else each one quoted or inside `url(`. */
export function dataUrlsIn(text: string): string[] {
  const lower = text.toLowerCase();
  if (lower.trimStart().startsWith('data:')) return [text.trim()];
  const found: string[] = [];
  for (let index = lower.indexOf('data:'); index >= 0; index = lower.indexOf('data:', index + 5)) {
    const before = text[index - 1];
    let end: number;
    if (before === '"' || before === "'") end = text.indexOf(before, index);
    else {
      end = index;
      while (end < text.length && !' \t\r\n\f"\')'.includes(text[end])) end += 1;
    }
    found.push(text.slice(index, end < 0 ? text.length : end));
  }
  return found;
}

/** A `data:` URL's media type, lower case, without parameters ("text/plain" when none is given); undefined for any other URL. */
export function dataUrlType(url: string): string | undefined {
  const found = /^\s*data:([^,]*),/i.exec(url);
  return found ? found[1].split(';')[0].trim().toLowerCase() || 'text/plain' : undefined;
}

/** The bytes of base64 text (as an embedded image holds them). */
export function base64Bytes(data: string): Uint8Array {
  const binary = atob(data);
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index += 1) bytes[index] = binary.charCodeAt(index);
  return bytes;
}

export interface DataUrlContent {
  /** The media type, lower case, without parameters; "text/plain" when none is given. */
  type: string;
  bytes: Uint8Array;
}

function percentDecoded(text: string): Uint8Array {
  const bytes = new TextEncoder().encode(text);
  if (!text.includes('%')) return bytes;
  const out = new Uint8Array(bytes.length);
  let length = 0;
  const hex = (code: number) => (code >= 0x30 && code <= 0x39 ? code - 0x30 : code >= 0x41 && code <= 0x46 ? code - 0x37 : code >= 0x61 && code <= 0x66 ? code - 0x57 : -1);
  for (let index = 0; index < bytes.length; index += 1) {
    const high = bytes[index] === 0x25 ? hex(bytes[index + 1]) : -1;
    const low = high >= 0 ? hex(bytes[index + 2]) : -1;
    if (low >= 0) {
      out[length++] = high * 16 + low;
      index += 2;
    } else out[length++] = bytes[index];
  }
  return out.subarray(0, length);
}

/**
 * The content of a `data:` URL, without its fragment, as a fetch reads it:
 * percent escapes decoded, then base64 decoded when the type ends in
 * ";base64" (space ignored). Undefined when it is no data URL or its base64
 * does not decode, which the engine would not draw either.
 */
export function dataUrlContent(url: string): DataUrlContent | undefined {
  const type = dataUrlType(url);
  if (type === undefined) return undefined;
  const comma = url.indexOf(',');
  const hash = url.indexOf('#', comma);
  const body = url.slice(comma + 1, hash < 0 ? url.length : hash);
  const base64 = /;\s*base64\s*$/i.test(url.slice(0, comma));
  const bytes = percentDecoded(body);
  if (!base64) return { type, bytes };
  try {
    // Base64 is ASCII: any other byte fails the decoding, as it does in the engine.
    return { type, bytes: base64Bytes(new TextDecoder('latin1').decode(bytes).replace(/[\t\n\f\r ]/g, '')) };
  } catch {
    return undefined;
  }
}
