import { describe, expect, it } from 'vitest';
import { readSavedLibrary, writeSavedLibrary } from './library';
import { rejection, useCloudService } from './service.testing';

const cloud = useCloudService();

const NODE = { path: 'tools/a.json', contents: '{"format":"kelvaris-node"}' };

describe('readSavedLibrary and writeSavedLibrary', () => {
  it('starts empty, then writes at the read revision and reads back the next one', async () => {
    const session = await cloud.signIn();
    const empty = await readSavedLibrary(session);
    expect(empty).toEqual({ revision: 0, folders: [], files: [] });
    const written = await writeSavedLibrary(session, { ...empty, folders: ['tools'], files: [NODE] });
    expect(written).toEqual({ revision: 1, folders: ['tools'], files: [NODE] });
    await expect(readSavedLibrary(session)).resolves.toEqual(written);
    const put = cloud.service.requests().find((request) => request.method === 'PUT');
    expect(put && JSON.parse(put.body)).toEqual({ revision: 0, folders: ['tools'], files: [NODE] });
  });

  it("passes the server's conflict on", async () => {
    const session = await cloud.signIn();
    const empty = await readSavedLibrary(session);
    await writeSavedLibrary(session, empty);
    const error = await rejection(writeSavedLibrary(session, empty));
    expect([error.code, error.status]).toEqual(['LIBRARY_CONFLICT', 409]);
  });

  it.each([
    ['without an error body', { status: 404 }],
    ['with an error body', { status: 404, json: { code: 'NOT_FOUND', message: 'no route' } }],
  ])('turns a 404 %s into SERVER_UPGRADE_REQUIRED, reading and writing', async (_case, reply) => {
    const session = await cloud.signIn();
    cloud.service.script({ path: '/api/library/saved', times: 2, reply });
    for (const call of [readSavedLibrary(session), writeSavedLibrary(session, { revision: 0, folders: [], files: [] })]) {
      const error = await rejection(call);
      expect([error.code, error.status, error.message]).toEqual(['SERVER_UPGRADE_REQUIRED', 404, '请更新云端服务端以支持项目内嵌节点库。']);
    }
  });

  it.each([
    ['a negative revision', { revision: -1, folders: [], files: [] }],
    ['a file without contents', { revision: 0, folders: [], files: [{ path: 'a.json' }] }],
    ['no folders', { revision: 0, files: [] }],
  ])('refuses a reply with %s', async (_case, json) => {
    const session = await cloud.signIn();
    cloud.service.script({ path: '/api/library/saved', reply: { json } });
    expect((await rejection(readSavedLibrary(session))).code).toBe('INVALID_RESPONSE');
  });
});
