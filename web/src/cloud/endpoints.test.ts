import { describe, expect, it } from 'vitest';
import type { ServiceMethod } from '../host';
import { project } from '../model/fixtures.testing';
import { TELEMETRY_OPERATIONS } from '../telemetry/vocabulary';
import {
  createCloudUser,
  createCloudUsers,
  deleteCloudUser,
  fetchLoginHistory,
  fetchUserDirectory,
  readIpAllowlist,
  updateCloudUser,
  updateCloudUsers,
  writeIpAllowlist,
} from './admin';
import { CLOUD_ENDPOINTS, cloudOperation, routeOperation } from './endpoints';
import { readSavedLibrary, writeSavedLibrary } from './library';
import { deleteCloudProject, listCloudProjects, openCloudProject, saveCloudProject } from './projects';
import { changeCloudPassword, cloudLogin, cloudLogout, fetchCloudSession } from './session';
import { ADMIN, useCloudService } from './service.testing';
import type { CloudSession } from './transport';

describe('cloudOperation', () => {
  it.each([
    ['POST', 'login', 'login'],
    ['DELETE', 'session', 'logout'],
    ['GET', 'session', 'session'],
    ['PUT', 'session/password', 'session'],
    ['GET', 'login-history?pageSize=50', 'session'],
    ['GET', 'login-history?', 'session'],
    ['GET', 'users/u1/ip-allowlist', 'user.edit'],
    ['PUT', 'users/u%2F1/ip-allowlist', 'user.edit'],
    ['GET', 'library/saved', 'library.read'],
    ['PUT', 'library/saved', 'library.write'],
    ['GET', 'admin/users/directory', 'user.list'],
    ['POST', 'admin/users', 'user.create'],
    ['POST', 'admin/users/batch', 'user.create'],
    ['PUT', 'admin/users/u1', 'user.edit'],
    ['DELETE', 'admin/users/u1', 'user.delete'],
    ['PUT', 'admin/users/batch-settings', 'user.edit'],
    ['GET', 'projects', 'project.list'],
    ['GET', 'projects/p1', 'project.open'],
    ['DELETE', 'projects/p1?revision=3', 'project.delete'],
    ['POST', 'projects', 'project.save'],
    ['PUT', 'projects/p1', 'project.save'],
    // Requests no endpoint makes are counted by the route rules, the last taking what is left.
    ['PUT', 'projects', 'project.save'],
    ['POST', 'projects/p1', 'project.save'],
    ['PUT', 'projects/p1/extra', 'project.save'],
    ['POST', 'health', 'project.save'],
    ['GET', 'health', 'project.open'],
    ['DELETE', 'health', 'project.delete'],
    ['GET', 'projects/', 'project.open'],
    ['PUT', 'session', 'session'],
    ['GET', 'login', 'login'],
    ['GET', 'admin/users', 'user.list'],
    ['PUT', 'admin/users/u1/extra', 'user.edit'],
    ['GET', 'library/saved/extra', 'project.open'],
  ] as const)('%s %s is %s', (method, route, name) => {
    expect(cloudOperation(route, method as ServiceMethod)).toBe(name);
  });

  it('names operations of the telemetry vocabulary', () => {
    expect(CLOUD_ENDPOINTS.map((endpoint) => endpoint.operation).filter((name) => !TELEMETRY_OPERATIONS.includes(name))).toEqual([]);
  });

  it('gives each endpoint the operation the route rules give its route, so the two never disagree', () => {
    const disagreeing = CLOUD_ENDPOINTS.filter(({ method, path, operation }) => routeOperation(path.replaceAll('{id}', 'x1'), method) !== operation);
    expect(disagreeing).toEqual([]);
  });

  it('has one row per method and path', () => {
    const keys = CLOUD_ENDPOINTS.map((endpoint) => `${endpoint.method} ${endpoint.path}`);
    expect(new Set(keys).size).toBe(keys.length);
  });
});

describe('each endpoint reports its own operation', () => {
  const cloud = useCloudService();
  const ID = '6f1c2b3a-4d5e-4f60-9a1b-2c3d4e5f6a7b';
  const summary = { id: ID, name: 'Flow', revision: 1, updatedAt: 1700000000 };

  it.each<[string, (session: CloudSession) => Promise<unknown>, string]>([
    ['cloudLogin', () => cloudLogin(ADMIN.username, ADMIN.password), 'login'],
    ['fetchCloudSession', (session) => fetchCloudSession(session), 'session'],
    ['changeCloudPassword', (session) => changeCloudPassword(session, 'not-the-password', 'new-password-1'), 'session'],
    ['cloudLogout', (session) => cloudLogout(session), 'logout'],
    ['listCloudProjects', (session) => listCloudProjects(session), 'project.list'],
    ['openCloudProject', (session) => openCloudProject(session, ID), 'project.open'],
    ['saveCloudProject, new', (session) => saveCloudProject(session, project({ name: 'Flow' })), 'project.save'],
    ['saveCloudProject, over one', (session) => saveCloudProject(session, project({ name: 'Flow' }), summary), 'project.save'],
    ['deleteCloudProject', (session) => deleteCloudProject(session, summary), 'project.delete'],
    ['readSavedLibrary', (session) => readSavedLibrary(session), 'library.read'],
    ['writeSavedLibrary', (session) => writeSavedLibrary(session, { revision: 0, folders: [], files: [] }), 'library.write'],
    ['fetchUserDirectory', (session) => fetchUserDirectory(session), 'user.list'],
    ['createCloudUser', (session) => createCloudUser(session, { username: 'ann', password: 'ann-password', maxProjects: null, maxStorageBytes: null }), 'user.create'],
    ['createCloudUsers', (session) => createCloudUsers(session, [{ username: 'bo', password: 'bo-password', maxProjects: null, maxStorageBytes: null }]), 'user.create'],
    ['updateCloudUser', (session) => updateCloudUser(session, ID, { active: false }), 'user.edit'],
    ['updateCloudUsers', (session) => updateCloudUsers(session, [ID], { active: true }), 'user.edit'],
    ['deleteCloudUser', (session) => deleteCloudUser(session, ID), 'user.delete'],
    ['fetchLoginHistory', (session) => fetchLoginHistory(session, {}), 'session'],
    ['readIpAllowlist', (session) => readIpAllowlist(session, ID), 'user.edit'],
    ['writeIpAllowlist', (session) => writeIpAllowlist(session, ID, []), 'user.edit'],
  ])('%s', async (_name, call, operation) => {
    const session = await cloud.signIn();
    cloud.telemetry.operation.mockReset();
    // Refused or not: the call is counted either way.
    await call(session).catch(() => undefined);
    expect(cloud.telemetry.operation.mock.calls.map(([name, , , mode]) => [name, mode])).toEqual([[operation, 'cloud']]);
  });
});
