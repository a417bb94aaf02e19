// Adding a preset to the open project: from a node (properties panel) or by
// name from the library panel's form.
import { updateGraphAt } from '../../editing/locations';
import { updateTaskData } from '../../editing/nodeData';
import { moveTemplatesToFolder } from '../../library';
import { DUPLICATE_NODE_NAME_MESSAGE, isReservedNodeTitle } from '../../model/builtins';
import type { TaskNode, Template } from '../../model/records';
import { telemetryRecorder } from '../../telemetry/recorder';
import type { EditorCore } from './editorCore';

/**
 * The preset joins the project filed in a library folder ("" for the top
 * level) and, when given, the node it was made from links to it: one change.
 * Throws, changing nothing, under a reserved or taken title or a bad folder.
 */
export function addProjectTemplate(core: EditorCore, definition: Template, folder = '', node?: TaskNode): void {
  telemetryRecorder.feature('library.create');
  const current = core.get().document.project;
  if (isReservedNodeTitle(definition.title, current.templates)) throw new Error(DUPLICATE_NODE_NAME_MESSAGE);
  const filed = moveTemplatesToFolder({ ...current, templates: [...current.templates, definition] }, [definition.id], folder);
  const { active } = core.derived();
  const added = core.updateProject((latest) => {
    const next = { ...latest, templates: filed.templates, libraryGroups: filed.libraryGroups };
    if (!node || !active) return next;
    return updateGraphAt(next, active, (graph) => updateTaskData(graph, node.id, { templateId: definition.id }));
  });
  if (added) core.notify({ message: '已添加到项目节点库' });
}
