/** A scripted answer (see README.md). */
export interface ScriptedReply {
  status?: number;
  headers?: Record<string, string | string[]>;
  json?: unknown;
  text?: string;
  hex?: string;
  size?: number;
  fill?: string;
  length?: number | 'none';
  headDelayMs?: number;
  bodyDelayMs?: number;
  drop?: 'before-head' | 'during-body';
}

export interface Script {
  method?: 'GET' | 'PUT' | 'POST' | 'DELETE';
  /** Exact path, or a prefix ending in "*"; compared with the query only when it holds "?". */
  path: string;
  times?: number;
  reply: ScriptedReply;
}

export interface LoggedRequest {
  method: string;
  path: string;
  headers: Record<string, string | string[] | undefined>;
  body: string;
}

export interface UserFields {
  username: string;
  password: string;
  role?: 'admin' | 'user';
  id?: string;
  maxProjects?: number | null;
  maxStorageBytes?: number | null;
  active?: boolean;
  createdAt?: number;
  loginLockedUntil?: number | null;
  expiresAt?: number | null;
  ipAllowlist?: string[];
  signedIn?: boolean;
}

export interface CloudService {
  url: string;
  port: number;
  caFile: string;
  ca: string;
  spkiHash: string;
  reset(options?: { timeZone?: string }): void;
  script(script: Script): void;
  requests(): LoggedRequest[];
  clearRequests(): void;
  /** Creates accounts directly; answers them as the service does. */
  addUsers(users: UserFields[]): Array<Record<string, unknown> & { id: string; username: string }>;
  /** Telemetry events accepted so far. */
  events(): Array<Record<string, unknown>>;
  setClock(atSeconds: number | null): void;
  close(): Promise<void>;
}

export const ADMIN: { readonly username: string; readonly password: string };

export function startCloudService(options?: { port?: number; timeZone?: string }): Promise<CloudService>;
