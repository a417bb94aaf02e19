// The cloud client's error: the client's own upper-case codes or the cloud
// service's code, a message for the user, and the HTTP status of a reply.

export const INVALID_RESPONSE_MESSAGE = '服务器返回了不兼容的响应。';
export const INVALID_SESSION_MESSAGE = '云端会话文件无效，请重新登录。';
export const SERVER_UPGRADE_MESSAGE = '请更新云端服务端以支持项目内嵌节点库。';
export const BATCH_SIZE_MESSAGE = '每批可添加 1 至 100 个用户。';
export const INVALID_QUOTA_MESSAGE = '云端项目上限需要是非负整数。';
export const INVALID_STORAGE_QUOTA_MESSAGE = '云端容量上限需要是有效的非负 MiB 数值。';
/** Translated when the error is made, with the status. */
export const HTTP_ERROR_MESSAGE = '云端请求失败（HTTP {0}）。';
/** Translated when the error is made, with the cloud service's address. */
export const SERVER_UNREACHABLE_MESSAGE = '无法连接到服务器 {0}。请检查地址和服务器状态。';

export type CloudClientCode =
  | 'HTTP_ERROR'
  | 'SERVER_UNREACHABLE'
  | 'INVALID_RESPONSE'
  | 'INVALID_SESSION'
  | 'SERVER_UPGRADE_REQUIRED'
  | 'INVALID_INPUT'
  | 'INVALID_QUOTA'
  | 'INVALID_STORAGE_QUOTA';

export class CloudError extends Error {
  readonly code: string;
  /** Only on errors made from an HTTP reply (and SERVER_UPGRADE_REQUIRED, which keeps it). */
  declare readonly status?: number;

  constructor(code: CloudClientCode | (string & {}), message: string, status?: number) {
    super(message);
    this.name = 'CloudError';
    this.code = code;
    if (status !== undefined) this.status = status;
  }
}

/** The cloud service's error reply: text `code` and `message`; other keys ignored. */
export interface CloudErrorBody {
  code: string;
  message: string;
}

export function isCloudErrorBody(value: unknown): value is CloudErrorBody {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
  const body = value as Record<string, unknown>;
  return typeof body.code === 'string' && typeof body.message === 'string';
}
