export type IdPrefix =
  | 'node'
  | 'port'
  | 'group'
  | 'template'
  | 'input'
  | 'output'
  | 'link'
  | 'canvas'
  | 'library';

/** A new id: the prefix, "-" and 32 lower-case hexadecimal digits from the cryptographic source. */
export function createId(prefix: IdPrefix): string {
  const words = crypto.getRandomValues(new Uint32Array(4));
  let digits = '';
  for (const word of words) digits += word.toString(16).padStart(8, '0');
  return `${prefix}-${digits}`;
}
