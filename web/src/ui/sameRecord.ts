// Equality for records and props built afresh from the same parts: a drawn
// wire's record, a panel's props object with a nested group of settings.

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && Object.getPrototypeOf(value) === Object.prototype;
}

function shallowEqual(a: Record<string, unknown>, b: Record<string, unknown>, nested: boolean): boolean {
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  for (const key of keys) {
    const x = a[key];
    const y = b[key];
    if (Object.is(x, y)) continue;
    if (!nested || !isPlainObject(x) || !isPlainObject(y) || !shallowEqual(x, y, false)) return false;
  }
  return true;
}

/** Equal records: the same fields, nested plain objects (style, data, a menu's props) compared one level down. */
export function sameRecord(a: object, b: object): boolean {
  return shallowEqual(a as Record<string, unknown>, b as Record<string, unknown>, true);
}
