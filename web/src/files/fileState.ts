// The file-state label: where the open document came from or went last. The
// values are the interface's source texts, translated when drawn.

export const FILE_STATES = [
  '未打开项目',
  '本地草稿',
  '示例项目',
  '新项目',
  '已打开',
  '已打开云端项目',
  '已云端保存',
  '云端项目已删除',
  '已保存',
  '已下载',
] as const;

export type FileStateLabel = (typeof FILE_STATES)[number];

/** The label that also means that no project is open. */
export const NO_PROJECT: FileStateLabel = '未打开项目';

export function hasProjectFor(label: FileStateLabel): boolean {
  return label !== NO_PROJECT;
}
