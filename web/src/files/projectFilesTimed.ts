// The file operations the editor calls: each one timed and reported to
// telemetry, failures included.
import { invokeCommand } from '../host';
import type { ProjectDocument } from '../model/records';
import { telemetryRecorder } from '../telemetry/recorder';
import {
  desktopOpenedFile,
  pickProjectFile,
  writeProjectFile,
  writeProjectFileAs,
  type OpenedProjectFile,
  type OpenedProjectReply,
  type PickedProjectFile,
  type ProjectFileTarget,
} from './projectFiles';

/**
 * Runs `fn` and records how long it took and how it ended. A failure also
 * records an error, before the operation; the failure itself is rethrown.
 */
export async function timedFileOperation<T>(
  operation: string,
  fn: () => Promise<T>,
  outcomeOf: (result: T) => string = () => 'success',
): Promise<T> {
  const started = performance.now();
  let outcome = 'failure';
  try {
    const result = await fn();
    outcome = outcomeOf(result);
    return result;
  } catch (error) {
    telemetryRecorder.error('project', 'LOCAL_FILE_ERROR');
    throw error;
  } finally {
    telemetryRecorder.operation(operation, outcome, performance.now() - started);
  }
}

export function openLocalProject(): Promise<PickedProjectFile> {
  return timedFileOperation('local.open', pickProjectFile, (picked) => (picked === null ? 'cancelled' : 'success'));
}

export function openRecentLocalProject(path: string): Promise<OpenedProjectFile> {
  return timedFileOperation('local.open', async () =>
    desktopOpenedFile(await invokeCommand<OpenedProjectReply>('open_recent_project', { path })),
  );
}

export function saveLocalProject(target: ProjectFileTarget, project: ProjectDocument): Promise<void> {
  return timedFileOperation('local.save', () => writeProjectFile(target, project));
}

export function saveLocalProjectAs(project: ProjectDocument): Promise<ProjectFileTarget | null> {
  return timedFileOperation('local.save_as', () => writeProjectFileAs(project), (target) => {
    if (target === null) return 'cancelled';
    return target.kind === 'read-only' ? 'download_started' : 'success';
  });
}
