// The three operations the editor performs on files itself rather than as a
// plan: opening a document to a path, saving, and saving presets to the node
// library. A body that is not exactly one of these runs as a plan.
import { z } from 'zod';
import { ID_PATTERN } from '../model/records';

export const FILE_OPERATION_SCHEMA = z.strictObject({
  file: z.discriminatedUnion('op', [
    z.strictObject({
      op: z.literal('open'),
      path: z.string().min(1),
      document: z.unknown(),
      templateConflicts: z.enum(['project', 'local']).optional(),
    }),
    z.strictObject({ op: z.literal('save') }),
    z.strictObject({ op: z.literal('save-templates'), ids: z.array(z.string().regex(ID_PATTERN)).min(1) }),
  ]),
});

export type FileOperationRequest = z.output<typeof FILE_OPERATION_SCHEMA>;
export type FileOperation = FileOperationRequest['file'];

export function parseFileOperation(body: unknown): FileOperation | undefined {
  const parsed = FILE_OPERATION_SCHEMA.safeParse(body);
  return parsed.success ? parsed.data.file : undefined;
}

export const RELATIVE_PATH_MESSAGE = '项目路径必须为绝对路径。';
export const NON_CANONICAL_PATH_MESSAGE = '项目路径必须为规范路径（不含 .、.. 或重复、结尾的 /）。';
const CONTROL_CHARACTER = /[\u0000-\u001f\u007f]/;

/**
 * Refuses a save target that is not an absolute path in canonical form: a
 * relative path, "." or ".." segments, doubled or trailing separators, or
 * control characters would make later saves land somewhere else than the
 * path names. Throws the message to show.
 */
export function checkSaveTargetPath(path: string): void {
  if (!path.startsWith('/')) throw new Error(RELATIVE_PATH_MESSAGE);
  const segments = path.slice(1).split('/');
  const bad = CONTROL_CHARACTER.test(path) || segments.some((segment) => segment === '' || segment === '.' || segment === '..');
  if (bad) throw new Error(NON_CANONICAL_PATH_MESSAGE);
}
