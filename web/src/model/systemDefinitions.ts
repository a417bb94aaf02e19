import { currentLanguage } from '../i18n';
import { builtinLibrary, SYSTEM_TITLES_ZH } from './builtins';
import { parseNodeDefinition } from './read';
import { dedupePortNames } from './readPorts';
import type { NodeDefinition, Port, Template } from './records';

/** A built-in definition with its library path ("Basic/:source"); a colon never occurs in a file path. */
export interface SystemDefinition {
  path: string;
  definition: Template;
}

export const SYSTEM_PORT_NAMES_ZH: ReadonlyMap<string, string> = new Map([
  ['Image', '图片'],
  ['Records', '记录'],
  ['Metadata', '元数据'],
  ['Count', '条数'],
  ['Settings', '配置'],
  ['Limit', '上限'],
  ['Condition', '条件'],
  ['Result', '结果'],
  ['Value A', '数值 A'],
  ['Value B', '数值 B'],
  ['Note', '说明'],
  ['Value', '值'],
]);

function deepFreeze<T>(value: T): T {
  if (typeof value === 'object' && value !== null && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const member of Object.values(value)) deepFreeze(member);
  }
  return value;
}

function readBuiltin(path: string, source: unknown): Template {
  try {
    return parseNodeDefinition(source);
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    throw new Error(`src/Nodes/${path} · ${message}`);
  }
}

// Read once at start; a broken built-in stops the script here rather than
// surfacing later as a missing library entry. Frozen because every project and
// library store shares these records.
export const systemDefinitions: readonly SystemDefinition[] = deepFreeze(
  builtinLibrary.files.map((file) => {
    const definition = readBuiltin(file.path, file.definition);
    return { path: `${file.group}/:${definition.id}`, definition };
  }),
);

function localizePorts(ports: Port[]): Port[] {
  const renamed = ports.map((port) => {
    const name = SYSTEM_PORT_NAMES_ZH.get(port.name);
    return name === undefined ? port : { ...port, name };
  });
  return dedupePortNames(renamed);
}

/** A built-in definition as shown in the current language; any other definition as it is. */
export function localizeSystemDefinition<T extends NodeDefinition & { id: string }>(definition: T): T {
  const title = SYSTEM_TITLES_ZH.get(definition.id);
  if (currentLanguage() === 'en' || title === undefined) return definition;
  const localized: T = {
    ...definition,
    title,
    inputs: localizePorts(definition.inputs),
    outputs: localizePorts(definition.outputs),
  };
  if (definition.originalPorts) {
    localized.originalPorts = {
      inputs: localizePorts(definition.originalPorts.inputs),
      outputs: localizePorts(definition.originalPorts.outputs),
    };
  }
  return localized;
}
