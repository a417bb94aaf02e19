// Independent canvases beside the main one.
import { translate } from '../i18n';
import { DUPLICATE_CANVAS_OR_GROUP_IDS_MESSAGE } from '../model/readMessages';
import { nextFreeName } from '../model/readPorts';
import type { ProjectDocument } from '../model/records';

/**
 * Appends an empty canvas, titled as given (callers trim) or "Canvas N" from 2
 * up to the first free title. An id another canvas has is refused with the
 * reader's message, since the project could not be read back.
 */
export function addCanvas(project: ProjectDocument, id: string, title?: string): ProjectDocument {
  if (project.canvases.some((canvas) => canvas.id === id)) throw new Error(DUPLICATE_CANVAS_OR_GROUP_IDS_MESSAGE);
  const name = title ?? nextFreeName(new Set(project.canvases.map((canvas) => canvas.title)), translate('画布 '), 2);
  return { ...project, canvases: [...project.canvases, { id, title: name, graph: { nodes: [], edges: [] } }] };
}
