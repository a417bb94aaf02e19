import { describe, expect, it } from 'vitest';
import type { CloudUser } from './schemas';
import { userFormDefaults, userFormRequest, type UserFormValues } from './userForm';

const ZONE = 'Asia/Shanghai';
const ann: CloudUser = {
  id: '00000000-0000-4000-8000-000000000001',
  username: 'ann',
  role: 'user',
  maxProjects: 5,
  maxStorageBytes: 1572864,
  active: true,
  createdAt: 100,
  loginLockedUntil: null,
  expiresAt: Date.parse('2027-01-01T00:00:00Z') / 1000,
};

describe('the account form', () => {
  it('starts from the account, its expiry as wall time in the server zone', () => {
    expect(userFormDefaults(ann, ZONE)).toEqual({ username: 'ann', password: '', projects: '5', storage: '1.5', expiresAt: '2027-01-01T08:00:00', isAdmin: false });
    expect(userFormDefaults(undefined, ZONE)).toEqual({ username: '', password: '', projects: '', storage: '', expiresAt: '', isAdmin: false });
  });

  const edit = (patch: Partial<UserFormValues>, own = false) => {
    const defaults = userFormDefaults(ann, ZONE);
    return userFormRequest({ ...defaults, ...patch }, defaults, ZONE, ann, own);
  };

  it.each<[string, Partial<UserFormValues>, object]>([
    ['untouched: no expiry, no password, no role', {}, { username: 'ann', maxProjects: 5, maxStorageBytes: 1572864, expiresAt: undefined }],
    ['the same expiry without its seconds', { expiresAt: '2027-01-01T08:00' }, { expiresAt: undefined }],
    ['a cleared expiry, which keeps it', { expiresAt: '' }, { expiresAt: undefined }],
    ['a new expiry', { expiresAt: '2027-06-01T08:00' }, { expiresAt: Date.parse('2027-06-01T00:00:00Z') / 1000 }],
    ['cleared limits', { projects: ' ', storage: '' }, { maxProjects: null, maxStorageBytes: null }],
    ['a new password and role', { password: 'new-password', isAdmin: true }, { password: 'new-password', role: 'admin' }],
  ])('editing with %s', (_case, patch, changes) => {
    const request = edit(patch);
    expect(request).toMatchObject({ kind: 'update', id: ann.id, changes });
    if (!('password' in changes)) expect(request).not.toHaveProperty('changes.password');
    if (!('role' in changes)) expect(request).not.toHaveProperty('changes.role');
  });

  it('never changes the role of the own account', () => {
    expect(edit({ isAdmin: true }, true)).not.toHaveProperty('changes.role');
  });

  it.each<[string, Partial<UserFormValues>, string]>([
    ['a project limit that is not a whole number', { projects: '1.5' }, '云端项目上限需要是非负整数。'],
    ['a storage limit with a sign', { storage: '-1' }, '云端容量上限需要是有效的非负 MiB 数值。'],
    ['an expiry in a daylight-saving gap', { expiresAt: '2027-03-14T02:30' }, '账号过期时间无效。'],
    ['an expiry at the epoch', { expiresAt: '1970-01-01T08:00:00' }, '账号过期时间无效。'],
  ])('stops %s before sending', (_case, patch, message) => {
    const zone = patch.expiresAt?.startsWith('2027-03') ? 'America/New_York' : ZONE;
    const defaults = userFormDefaults(ann, zone);
    expect(() => userFormRequest({ ...defaults, ...patch }, defaults, zone, ann)).toThrow(message);
  });

  it('adds an account with an admin role only when ticked', () => {
    const empty = userFormDefaults(undefined, ZONE);
    const values = { ...empty, username: 'new ', password: 'password-1', projects: '3' };
    expect(userFormRequest(values, empty, ZONE)).toEqual({
      kind: 'create',
      fields: { username: 'new ', password: 'password-1', maxProjects: 3, maxStorageBytes: null, expiresAt: undefined },
    });
    expect(userFormRequest({ ...values, isAdmin: true }, empty, ZONE)).toMatchObject({ fields: { role: 'admin' } });
  });
});
