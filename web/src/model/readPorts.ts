// Port naming and the definition normalisation that every task node's data and
// every template goes through when it is read or written.
import type { NodeDefinition, Port } from './records';
import { naturalTableSize } from './table';

/** True when a port other than `exceptId` already carries `name`. */
export function isPortNameTaken(ports: readonly Port[], name: string, exceptId?: string): boolean {
  return ports.some((port) => port.id !== exceptId && port.name === name);
}

/** `base` followed by `n`, with `n` raised until the result is not taken. */
export function nextFreeName(takenNames: ReadonlySet<string> | readonly string[], base: string, n: number): string {
  const taken: ReadonlySet<string> = takenNames instanceof Set ? takenNames : new Set(takenNames as readonly string[]);
  let candidate = `${base}${n}`;
  while (taken.has(candidate)) candidate = `${base}${++n}`;
  return candidate;
}

/**
 * Gives every repeated port name a numbered variant. A new name avoids every
 * name the list already had, not only earlier ones, so "In, In, In 2" becomes
 * "In, In 3, In 2" and no later port is renamed in turn.
 */
export function dedupePortNames(ports: Port[]): Port[] {
  const taken = new Set<string>();
  for (const port of ports) taken.add(port.name);
  if (taken.size === ports.length) return ports;

  const used = new Set<string>();
  // Where the search for each base stopped: names only ever get taken, so the
  // next search may start there (keeps many equal names linear).
  const nextNumber = new Map<string, number>();
  return ports.map((port) => {
    if (!used.has(port.name)) {
      used.add(port.name);
      return port;
    }
    const base = `${port.name === '' ? 'Port' : port.name} `;
    let n = nextNumber.get(base) ?? 2;
    while (taken.has(`${base}${n}`)) n += 1;
    const name = `${base}${n}`;
    nextNumber.set(base, n + 1);
    taken.add(name);
    used.add(name);
    return { ...port, name };
  });
}

/**
 * Unique port names per side, `originalPorts` kept only while in=out is on,
 * and the natural `tableSize` for a table without one. Keys this adds go after
 * all others; an unchanged definition is returned as it is.
 */
export function normalizeDefinition<T extends NodeDefinition>(definition: T): T {
  const inputs = dedupePortNames(definition.inputs);
  const outputs = dedupePortNames(definition.outputs);
  let result: T = definition;
  const change = (key: keyof NodeDefinition, value: unknown) => {
    if (result === definition) result = { ...definition };
    (result as Record<string, unknown>)[key] = value;
  };
  if (inputs !== definition.inputs) change('inputs', inputs);
  if (outputs !== definition.outputs) change('outputs', outputs);

  if (definition.inEqualsOut === true) {
    const stored = definition.originalPorts;
    if (stored) {
      const storedInputs = dedupePortNames(stored.inputs);
      const storedOutputs = dedupePortNames(stored.outputs);
      if (storedInputs !== stored.inputs || storedOutputs !== stored.outputs) {
        change('originalPorts', { inputs: storedInputs, outputs: storedOutputs });
      }
    } else {
      change('originalPorts', { inputs, outputs });
    }
  } else if ('originalPorts' in definition) {
    if (result === definition) result = { ...definition };
    delete (result as Partial<NodeDefinition>).originalPorts;
  }

  if (!definition.tableSize && definition.table) change('tableSize', naturalTableSize(definition.table));
  return result;
}
