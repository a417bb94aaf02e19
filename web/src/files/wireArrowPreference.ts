// The arrow style given to new wires, remembered across starts.
import { DEFAULT_WIRE_ARROW, WIRE_ARROWS, type WireArrow } from '../model/records';
import { readStored, writeStored } from '../host/storage';

export const WIRE_ARROW_KEY = 'kelvaris.wire-arrow';

export function isWireArrow(value: unknown): value is WireArrow {
  return typeof value === 'string' && (WIRE_ARROWS as readonly string[]).includes(value);
}

export function loadWireArrowPreference(): WireArrow {
  const stored = readStored(WIRE_ARROW_KEY);
  return isWireArrow(stored) ? stored : DEFAULT_WIRE_ARROW;
}

export function saveWireArrowPreference(arrow: WireArrow): void {
  writeStored(WIRE_ARROW_KEY, arrow);
}
