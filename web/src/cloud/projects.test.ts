import { beforeEach, describe, expect, it } from 'vitest';
import { setLanguage } from '../i18n';
import { port, project, task, wire } from '../model/fixtures.testing';
import { deleteCloudProject, listCloudProjects, openCloudProject, saveCloudProject } from './projects';
import { rejection, useCloudService } from './service.testing';

const cloud = useCloudService();

beforeEach(() => setLanguage('en'));

const ID = '6f1c2b3a-4d5e-4f60-9a1b-2c3d4e5f6a7b';
const summary = (extra: Record<string, unknown> = {}) => ({ id: ID, name: 'Flow', revision: 1, updatedAt: 1700000000, ...extra });
const flow = () => project({ name: 'Flow', nodes: [task('a', { outputs: [port('out')] }), task('b', { inputs: [port('in')] })], edges: [wire('w', 'a', 'out', 'b', 'in')] });
const scales = () => cloud.telemetry.record.mock.calls.filter(([, attributes]) => attributes.metric === 'project.scale');

describe('listCloudProjects', () => {
  it("lists the user's projects", async () => {
    const session = await cloud.signIn();
    await expect(listCloudProjects(session)).resolves.toEqual([]);
    const saved = await saveCloudProject(session, flow());
    await expect(listCloudProjects(session)).resolves.toEqual([saved]);
  });

  it.each([
    ['a revision of 0', [summary({ revision: 0 })]],
    ['an object in place of the list', { projects: [] }],
    ['an id that is no UUID', [summary({ id: 'p1' })]],
  ])('refuses a reply with %s', async (_case, json) => {
    const session = await cloud.signIn();
    cloud.service.script({ path: '/api/projects', reply: { json } });
    expect((await rejection(listCloudProjects(session))).code).toBe('INVALID_RESPONSE');
  });

  it('accepts the all-zero and all-f UUIDs in either case', async () => {
    const session = await cloud.signIn();
    const ids = ['00000000-0000-0000-0000-000000000000', 'FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF'];
    cloud.service.script({ path: '/api/projects', reply: { json: ids.map((id) => summary({ id })) } });
    expect((await listCloudProjects(session)).map((item) => item.id)).toEqual(ids);
  });
});

describe('saveCloudProject', () => {
  it('creates a project, then saves over it with its revision, the document travelling as an object', async () => {
    const session = await cloud.signIn();
    const created = await saveCloudProject(session, flow());
    expect(created).toMatchObject({ name: 'Flow', revision: 1 });
    const updated = await saveCloudProject(session, { ...flow(), title: 'Changed' }, created);
    expect(updated).toMatchObject({ id: created.id, revision: 2 });
    const [post, put] = cloud.service.requests().filter((request) => request.path.startsWith('/api/projects'));
    expect([post.method, post.path, put.method, put.path]).toEqual(['POST', '/api/projects', 'PUT', `/api/projects/${created.id}`]);
    const body = JSON.parse(put.body);
    expect(body).toMatchObject({ revision: 1, libraryMode: 'embedded', document: { format: 'kelvaris', name: 'Flow', title: 'Changed' } });
    expect('revision' in JSON.parse(post.body)).toBe(false);
    expect(scales()).toHaveLength(2);
  });

  it("passes the server's own refusal on", async () => {
    const session = await cloud.signIn();
    const created = await saveCloudProject(session, flow());
    await saveCloudProject(session, flow(), created);
    const error = await rejection(saveCloudProject(session, flow(), created));
    expect([error.code, error.status, error.message]).toEqual(['REVISION_CONFLICT', 409, '云端项目已更新，请重新打开后再保存或删除。']);
  });

  it.each([
    ['400 without an error body', { status: 400 }, 'SERVER_UPGRADE_REQUIRED', 400],
    ['422 without an error body', { status: 422, text: 'Unprocessable' }, 'SERVER_UPGRADE_REQUIRED', 422],
    ['422 with an error body', { status: 422, json: { code: 'INVALID_PROJECT', message: '不是可保存的 Kelvaris 项目。' } }, 'INVALID_PROJECT', 422],
    ['500 without an error body', { status: 500 }, 'HTTP_ERROR', 500],
  ])('answered by %s fails with %s', async (_case, reply, code, status) => {
    const session = await cloud.signIn();
    cloud.service.script({ path: '/api/projects', reply });
    const error = await rejection(saveCloudProject(session, flow()));
    expect([error.code, error.status]).toEqual([code, status]);
    if (code === 'SERVER_UPGRADE_REQUIRED') expect(error.message).toBe('请更新云端服务端以支持项目内嵌节点库。');
  });

  it('stops before sending a project that does not read', async () => {
    const session = await cloud.signIn();
    cloud.service.clearRequests();
    const broken = { ...flow(), edges: [wire('w', 'a', 'out', 'missing', 'in')] };
    await expect(saveCloudProject(session, broken)).rejects.toThrow();
    expect(cloud.service.requests()).toEqual([]);
  });

  it('refuses a reply that is not a summary', async () => {
    const session = await cloud.signIn();
    cloud.service.script({ path: '/api/projects', reply: { json: summary({ updatedAt: 1.5 }) } });
    expect((await rejection(saveCloudProject(session, flow()))).code).toBe('INVALID_RESPONSE');
  });
});

describe('openCloudProject', () => {
  it('reads the stored document and samples its size', async () => {
    const session = await cloud.signIn();
    const created = await saveCloudProject(session, flow());
    cloud.telemetry.record.mockReset();
    const opened = await openCloudProject(session, created.id);
    expect(opened).toMatchObject({ project: created, removedInputEdges: 0, document: { name: 'Flow' } });
    expect(opened.document.edges).toHaveLength(1);
    expect(scales()).toEqual([['performance', { metric: 'project.scale', nodes: 2, edges: 1, canvases: 1, templates: 0, sample_rate: 1 }]]);
  });

  it('drops a second wire into one input port and says how many went', async () => {
    const session = await cloud.signIn();
    const c = task('c', { outputs: [port('out')] });
    const doubled = { ...flow(), nodes: [...flow().nodes, c], edges: [wire('w1', 'a', 'out', 'b', 'in'), wire('w2', 'c', 'out', 'b', 'in')] };
    cloud.service.script({ path: `/api/projects/${ID}`, reply: { json: { project: summary(), document: doubled } } });
    const opened = await openCloudProject(session, ID);
    expect(opened.removedInputEdges).toBe(1);
    expect(opened.document.edges.map((edge) => edge.id)).toEqual(['w2']);
  });

  it("fails with the document model's own error for a document that is no project", async () => {
    const session = await cloud.signIn();
    cloud.service.script({ path: `/api/projects/${ID}`, reply: { json: { project: summary(), document: { format: 'other' } } } });
    const error = await rejection(openCloudProject(session, ID));
    expect(error.code).toBeUndefined();
    expect(error.message).toBe('文件不是 Kelvaris 项目。');
  });

  it('percent-encodes the id and passes a missing project on', async () => {
    const session = await cloud.signIn();
    const error = await rejection(openCloudProject(session, 'a/b c'));
    expect([error.code, error.status]).toEqual(['PROJECT_NOT_FOUND', 404]);
    expect(cloud.service.requests().at(-1)?.path).toBe('/api/projects/a%2Fb%20c');
  });
});

describe('deleteCloudProject', () => {
  it('deletes at the summary’s revision and is refused at another', async () => {
    const session = await cloud.signIn();
    const first = await saveCloudProject(session, flow());
    const second = await saveCloudProject(session, flow(), first);
    const error = await rejection(deleteCloudProject(session, first));
    expect([error.code, error.status]).toEqual(['REVISION_CONFLICT', 409]);
    await deleteCloudProject(session, second);
    await expect(listCloudProjects(session)).resolves.toEqual([]);
    expect(cloud.service.requests().filter((r) => r.method === 'DELETE').map((r) => r.path)).toEqual([
      `/api/projects/${first.id}?revision=1`,
      `/api/projects/${first.id}?revision=2`,
    ]);
  });
});
