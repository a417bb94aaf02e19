// The format table shared with the host, held as typed constants. The values
// come from the shared file; a file that drifts from the literals the code is
// typed against stops the module from loading rather than misreading files.
import formats from '../../../config/file_formats.json';

export const NODE_KINDS = ['io', 'comment', 'image', 'table', 'dot'] as const;
export type NodeKind = (typeof NODE_KINDS)[number];

export type ProjectFormat = 'kelvaris';
export type ProjectVersion = 1;
export type NodeFormat = 'kelvaris-node';
export type NodeVersion = 1;

export interface FormatDescriptor {
  project: { format: ProjectFormat; version: ProjectVersion };
  node: {
    format: NodeFormat;
    version: NodeVersion;
    /** The version assumed for a node file without one. */
    legacyVersion: NodeVersion;
    kinds: Readonly<Record<NodeKind, true>>;
  };
}

function expect<T extends string | number>(value: unknown, wanted: T, what: string): T {
  if (value !== wanted) throw new Error(`config/file_formats.json: unexpected ${what}`);
  return wanted;
}

function expectKinds(kinds: unknown): Record<NodeKind, true> {
  const keys = kinds && typeof kinds === 'object' ? Object.keys(kinds) : [];
  if (keys.join() !== NODE_KINDS.join() || !Object.values(kinds as object).every((v) => v === true)) {
    throw new Error('config/file_formats.json: unexpected node kinds');
  }
  return Object.freeze(Object.fromEntries(NODE_KINDS.map((kind) => [kind, true]))) as Record<NodeKind, true>;
}

export const FORMATS: Readonly<FormatDescriptor> = Object.freeze({
  project: Object.freeze({
    format: expect(formats.project.format, 'kelvaris', 'project format'),
    version: expect(formats.project.version, 1, 'project version'),
  }),
  node: Object.freeze({
    format: expect(formats.node.format, 'kelvaris-node', 'node format'),
    version: expect(formats.node.version, 1, 'node version'),
    legacyVersion: expect(formats.node.legacyVersion, 1, 'node legacy version'),
    kinds: expectKinds(formats.node.kinds),
  }),
});

export const PROJECT_FORMAT: ProjectFormat = FORMATS.project.format;
export const PROJECT_VERSION: ProjectVersion = FORMATS.project.version;
export const NODE_FORMAT: NodeFormat = FORMATS.node.format;
export const NODE_VERSION: NodeVersion = FORMATS.node.version;
export const NODE_LEGACY_VERSION: NodeVersion = FORMATS.node.legacyVersion;

export const NOT_A_PROJECT_MESSAGE = '文件不是 Kelvaris 项目。';
export const NOT_A_NODE_MESSAGE = '文件不是 Kelvaris 节点。';
export const INVALID_PROJECT_VERSION_MESSAGE = '项目文件版本号无效。';
export const INVALID_NODE_VERSION_MESSAGE = '节点文件版本号无效。';
export const UNSUPPORTED_PROJECT_VERSION_PREFIX = '不支持的项目文件版本（文件 / 支持）：';
export const UNSUPPORTED_NODE_VERSION_PREFIX = '不支持的节点文件版本（文件 / 支持）：';

/** The message for a version that is not the supported one. */
export function versionMessage(which: 'project' | 'node', version: unknown): string {
  const project = which === 'project';
  if (typeof version !== 'number' || !Number.isSafeInteger(version) || version < 1) {
    return project ? INVALID_PROJECT_VERSION_MESSAGE : INVALID_NODE_VERSION_MESSAGE;
  }
  const prefix = project ? UNSUPPORTED_PROJECT_VERSION_PREFIX : UNSUPPORTED_NODE_VERSION_PREFIX;
  return `${prefix}${version} / ${project ? PROJECT_VERSION : NODE_VERSION}`;
}
