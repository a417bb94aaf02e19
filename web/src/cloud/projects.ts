// Cloud projects: listing, opening, saving and deleting. A project travels as
// a JSON object inside the request, read and normalised like a file.
import { parseProject } from '../model/read';
import type { ProjectDocument } from '../model/records';
import { normalizeProject } from '../model/write';
import { CloudError, SERVER_UPGRADE_MESSAGE } from './errors';
import { recordProjectScale } from './projectScale';
import {
  cloudProjectListSchema,
  cloudProjectSummarySchema,
  openedProjectReplySchema,
  type CloudProjectSummary,
} from './schemas';
import { sessionRequest, validateCloudReply, type CloudSession } from './transport';

export interface OpenedCloudProject {
  project: CloudProjectSummary;
  document: ProjectDocument;
  /** Duplicate input wires dropped while reading. */
  removedInputEdges: number;
}

const projectRoute = (id: string) => `projects/${encodeURIComponent(id)}`;

export async function listCloudProjects(session: CloudSession): Promise<CloudProjectSummary[]> {
  return validateCloudReply(cloudProjectListSchema, await sessionRequest(session, 'projects'));
}

export async function openCloudProject(session: CloudSession, id: string): Promise<OpenedCloudProject> {
  const reply = validateCloudReply(openedProjectReplySchema, await sessionRequest(session, projectRoute(id)));
  let removedInputEdges = 0;
  const document = parseProject(reply.document, { onRemovedInputEdges: (count) => (removedInputEdges = count) });
  recordProjectScale(document);
  return { project: reply.project, document, removedInputEdges };
}

/** Saves over `current`, or creates a new cloud project without it; answers the new revision's summary. */
export async function saveCloudProject(
  session: CloudSession,
  project: ProjectDocument,
  current?: CloudProjectSummary,
): Promise<CloudProjectSummary> {
  const document = normalizeProject(parseProject(project));
  recordProjectScale(document);
  try {
    const value = current
      ? await sessionRequest(session, projectRoute(current.id), 'PUT', { document, revision: current.revision, libraryMode: 'embedded' })
      : await sessionRequest(session, 'projects', 'POST', { document, libraryMode: 'embedded' });
    return validateCloudReply(cloudProjectSummarySchema, value);
  } catch (error) {
    // A server that refuses the request without an error body of its own does
    // not know projects that carry their own library.
    if (error instanceof CloudError && error.code === 'HTTP_ERROR' && (error.status === 400 || error.status === 422)) {
      throw new CloudError('SERVER_UPGRADE_REQUIRED', SERVER_UPGRADE_MESSAGE, error.status);
    }
    throw error;
  }
}

/** Deletes the project at the summary's revision; the server refuses another revision. */
export async function deleteCloudProject(session: CloudSession, summary: CloudProjectSummary): Promise<void> {
  await sessionRequest(session, `${projectRoute(summary.id)}?revision=${summary.revision}`, 'DELETE');
}
