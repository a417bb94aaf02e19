// An editor with its project actions over fake file functions, for the action tests.
import { expect, vi } from 'vitest';
import type { ProjectFileTarget } from '../../files/projectFiles';
import { project, task } from '../../model/fixtures.testing';
import type { ProjectDocument } from '../../model/records';
import { serializeProject } from '../../model/write';
import { controllerFor } from '../controller/controller.testing';
import type { FileStateLabel } from '../../files/fileState';
import type { ProjectActionEnvironment } from './environment';
import { createProjectActions, type ProjectActions } from './projectActions';

export const DESKTOP: Extract<ProjectFileTarget, { kind: 'desktop' }> = { kind: 'desktop', path: '/work/flow.kelvaris' };

export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((done, fail) => {
    resolve = done;
    reject = fail;
  });
  return { promise, resolve, reject };
}

/** Fakes of everything; `files` are always the fakes, whatever the overrides hold. */
function fakeEnvironment({ files: _files, ...overrides }: Partial<ProjectActionEnvironment> = {}) {
  const files = {
    openLocalProject: vi.fn<ProjectActionEnvironment['files']['openLocalProject']>(async () => null),
    openRecentLocalProject: vi.fn<ProjectActionEnvironment['files']['openRecentLocalProject']>(),
    saveLocalProject: vi.fn<ProjectActionEnvironment['files']['saveLocalProject']>(async () => undefined),
    saveLocalProjectAs: vi.fn<ProjectActionEnvironment['files']['saveLocalProjectAs']>(async () => null),
  };
  return {
    files,
    rememberRecent: vi.fn(),
    captureCanvas: vi.fn<ProjectActionEnvironment['captureCanvas']>(() => undefined),
    ...overrides,
  };
}

export interface Setup {
  project?: ProjectDocument;
  source?: FileStateLabel;
  target?: ProjectFileTarget;
  env?: Partial<ProjectActionEnvironment>;
}

export function editorWith({ project: start = project({ name: 'Flow', nodes: [task('a')] }), source = '已打开', target, env: overrides }: Setup = {}) {
  const env = fakeEnvironment(overrides);
  const used: ProjectActionEnvironment = overrides?.files ? { ...env, files: overrides.files } : env;
  let actions!: ProjectActions;
  const controller = controllerFor(start, {
    source,
    hooks: (core) => (actions = createProjectActions(core, used)).hooks,
  });
  if (target) controller.core.set({ fileTarget: target });
  const { core, files } = controller;
  const dirty = () => core.derived().dirty;
  const edit = (name: string) => core.updateProject((p) => ({ ...p, name }));
  /** Resolves once the running file operation has ended. */
  const settled = () => vi.waitFor(() => expect(core.get().fileOperation).toBe(false), { timeout: 30_000 });
  return { controller, core, files, actions, env, dirty, edit, settled };
}


export const projectText = (p: ProjectDocument) => serializeProject(p, true);
