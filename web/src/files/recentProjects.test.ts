// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import {
  RECENT_PROJECTS_KEY,
  cloudRecentKey,
  forgetCloudRecentProject,
  listRecentProjects,
  readRecentProjects,
  recentDisplayTarget,
  rememberRecentProject,
  type RecentProject,
} from './recentProjects';

const session = { server: 'https://cloud.example:8443/base', user: { id: 'user-1' } };

function entries(kind: 'local' | 'cloud', count: number, start: number): RecentProject[] {
  return Array.from({ length: count }, (_, i) => ({ kind, target: `${kind}-${i}`, name: `${kind} ${i}`, openedAt: start + i * 2 }));
}

beforeEach(() => localStorage.clear());

describe('recentDisplayTarget', () => {
  it.each([
    ['\\\\?\\C:\\work\\a.json', 'C:\\work\\a.json'],
    ['\\\\?\\d:\\a.json', 'd:\\a.json'],
    ['\\\\?\\unc\\server\\share\\a.json', '\\\\server\\share\\a.json'],
    ['\\\\?\\Volume{1}\\a.json', '\\\\?\\Volume{1}\\a.json'],
    ['/home/me/a.json', '/home/me/a.json'],
  ])('shows %s as %s', (target, shown) => {
    expect(recentDisplayTarget({ kind: 'local', target })).toBe(shown);
  });

  it('leaves cloud ids alone', () => {
    expect(recentDisplayTarget({ kind: 'cloud', target: '\\\\?\\C:\\x' })).toBe('\\\\?\\C:\\x');
  });
});

describe('recent lists', () => {
  it('percent-encodes the server in the cloud key', () => {
    expect(cloudRecentKey(session)).toBe(`${RECENT_PROJECTS_KEY}/https%3A%2F%2Fcloud.example%3A8443%2Fbase/user-1`);
  });

  it('skips stored elements that fail the schema or are of the other kind', () => {
    localStorage.setItem(
      RECENT_PROJECTS_KEY,
      JSON.stringify([
        7,
        { kind: 'local', target: '', name: 'empty', openedAt: 1 },
        { kind: 'cloud', target: 'c', name: 'cloud', openedAt: 2 },
        { kind: 'local', target: '/a', name: 'A', openedAt: 3, extra: true },
      ]),
    );
    expect(readRecentProjects(RECENT_PROJECTS_KEY, 'local')).toEqual([{ kind: 'local', target: '/a', name: 'A', openedAt: 3 }]);
    rememberRecentProject({ kind: 'local', target: '/b', name: 'B' }, undefined, 10);
    expect(JSON.parse(localStorage.getItem(RECENT_PROJECTS_KEY)!)).toEqual([
      { kind: 'local', target: '/b', name: 'B', openedAt: 10 },
      { kind: 'local', target: '/a', name: 'A', openedAt: 3 },
    ]);
  });

  it.each([['not json'], ['{"kind":"local"}']])('reads %s as an empty list', (stored) => {
    localStorage.setItem(RECENT_PROJECTS_KEY, stored);
    expect(readRecentProjects(RECENT_PROJECTS_KEY, 'local')).toEqual([]);
  });

  it('moves a path remembered again to the top with the new name and time', () => {
    rememberRecentProject({ kind: 'local', target: '/a', name: 'A' }, undefined, 1);
    rememberRecentProject({ kind: 'local', target: '/b', name: 'B' }, undefined, 2);
    rememberRecentProject({ kind: 'local', target: '/a', name: 'A2' }, undefined, 3);
    expect(listRecentProjects()).toEqual([
      { kind: 'local', target: '/a', name: 'A2', openedAt: 3 },
      { kind: 'local', target: '/b', name: 'B', openedAt: 2 },
    ]);
  });

  it('counts paths that differ only by the extended-length prefix as one entry', () => {
    rememberRecentProject({ kind: 'local', target: 'C:\\p.json', name: 'P' }, undefined, 1);
    rememberRecentProject({ kind: 'local', target: '\\\\?\\C:\\p.json', name: 'P' }, undefined, 2);
    expect(listRecentProjects().map((entry) => entry.target)).toEqual(['\\\\?\\C:\\p.json']);
  });

  it('keeps ten entries per list', () => {
    for (let i = 0; i < 12; i += 1) rememberRecentProject({ kind: 'local', target: `/p${i}`, name: '' }, undefined, i);
    const list = readRecentProjects(RECENT_PROJECTS_KEY, 'local');
    expect(list).toHaveLength(10);
    expect(list[0].target).toBe('/p11');
    expect(list[9].target).toBe('/p2');
  });

  it('merges local and cloud lists into the ten newest, local first on equal times', () => {
    localStorage.setItem(RECENT_PROJECTS_KEY, JSON.stringify(entries('local', 10, 0)));
    localStorage.setItem(cloudRecentKey(session), JSON.stringify(entries('cloud', 10, 1)));
    const merged = listRecentProjects(session);
    expect(merged).toHaveLength(10);
    expect(merged.map((entry) => entry.openedAt)).toEqual([19, 18, 17, 16, 15, 14, 13, 12, 11, 10]);
    expect(listRecentProjects()).toHaveLength(10);

    localStorage.setItem(cloudRecentKey(session), JSON.stringify([{ kind: 'cloud', target: 'c', name: '', openedAt: 18 }]));
    expect(listRecentProjects(session).slice(0, 2).map((entry) => entry.kind)).toEqual(['local', 'cloud']);
  });

  it('stores cloud entries only with a session, under that account, and forgets them by id', () => {
    rememberRecentProject({ kind: 'cloud', target: 'p1', name: 'One' });
    expect(localStorage.length).toBe(0);
    rememberRecentProject({ kind: 'cloud', target: 'p1', name: 'One' }, session, 1);
    rememberRecentProject({ kind: 'cloud', target: 'p2', name: 'Two' }, session, 2);
    expect(localStorage.getItem(RECENT_PROJECTS_KEY)).toBeNull();
    forgetCloudRecentProject('p1', session);
    expect(listRecentProjects(session).map((entry) => entry.target)).toEqual(['p2']);
    expect(listRecentProjects({ ...session, user: { id: 'other' } })).toEqual([]);
  });
});
