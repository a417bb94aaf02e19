// Recently opened projects: one local list and one list per cloud account and
// server, each at most ten entries, newest first.
import { z } from 'zod';
import { readStored, writeStored } from '../host/storage';

export const RECENT_PROJECTS_KEY = 'kelvaris.recent-projects.v1';
export const RECENT_PROJECTS_LIMIT = 10;

export type RecentProjectKind = 'local' | 'cloud';

export interface RecentProject {
  kind: RecentProjectKind;
  /** The canonical file path (local) or the cloud project id (cloud). */
  target: string;
  name: string;
  /** Milliseconds since the epoch. */
  openedAt: number;
}

/** The parts of a cloud session that name its recent list. */
export interface RecentSession {
  server: string;
  user: { id: string };
}

const recentProjectSchema = z.object({
  kind: z.enum(['local', 'cloud']),
  target: z.string().min(1),
  name: z.string(),
  openedAt: z.number(),
});

const UNC_PREFIX = /^\\\\\?\\UNC\\/i;
const DRIVE_PREFIX = /^\\\\\?\\(?=[A-Za-z]:\\)/;

/** The text shown for an entry, which is also what makes two entries the same. */
export function recentDisplayTarget(entry: Pick<RecentProject, 'kind' | 'target'>): string {
  if (entry.kind === 'cloud') return entry.target;
  return entry.target.replace(UNC_PREFIX, '\\\\').replace(DRIVE_PREFIX, '');
}

export function cloudRecentKey(session: RecentSession): string {
  return `${RECENT_PROJECTS_KEY}/${encodeURIComponent(session.server)}/${session.user.id}`;
}

export function readRecentProjects(key: string, kind: RecentProjectKind): RecentProject[] {
  try {
    const value: unknown = JSON.parse(readStored(key) ?? '[]');
    if (!Array.isArray(value)) return [];
    const entries: RecentProject[] = [];
    for (const element of value) {
      const parsed = recentProjectSchema.safeParse(element);
      if (parsed.success && parsed.data.kind === kind) entries.push(parsed.data);
    }
    return entries;
  } catch {
    return [];
  }
}

export function writeRecentProjects(key: string, list: readonly RecentProject[]): void {
  writeStored(key, JSON.stringify(list.slice(0, RECENT_PROJECTS_LIMIT)));
}

export function listRecentProjects(session?: RecentSession): RecentProject[] {
  const entries = readRecentProjects(RECENT_PROJECTS_KEY, 'local');
  if (session) entries.push(...readRecentProjects(cloudRecentKey(session), 'cloud'));
  // Array sort is stable, so local entries stay first among equal times.
  return entries.sort((a, b) => b.openedAt - a.openedAt).slice(0, RECENT_PROJECTS_LIMIT);
}

export function rememberRecentProject(entry: Omit<RecentProject, 'openedAt'>, session?: RecentSession, now: number = Date.now()): void {
  let key: string;
  if (entry.kind === 'local') key = RECENT_PROJECTS_KEY;
  else if (session) key = cloudRecentKey(session);
  else return;
  const stamped: RecentProject = { kind: entry.kind, target: entry.target, name: entry.name, openedAt: now };
  const identity = recentDisplayTarget(stamped);
  const others = readRecentProjects(key, entry.kind).filter((item) => recentDisplayTarget(item) !== identity);
  writeRecentProjects(key, [stamped, ...others]);
}

export function forgetCloudRecentProject(projectId: string, session: RecentSession): void {
  const key = cloudRecentKey(session);
  writeRecentProjects(
    key,
    readRecentProjects(key, 'cloud').filter((item) => item.target !== projectId),
  );
}
