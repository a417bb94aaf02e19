// Template bookkeeping: the identity of a definition, matching nodes to the
// templates they were made from, and keeping a project's templates consistent
// with the nodes that refer to them.
import { isBuiltinFolderPath, isSystemNodeId } from './builtins';
import { parseGraph } from './readGraph';
import type { Graph, GraphNode, NodeDefinition, Port, ProjectDocument, TaskData, TaskNode, Template, TemplateBundle } from './records';
import { nodeDefinitionSchema } from './schemas';

const portPair = (port: Port): [string, string] => [port.name, port.type];

/**
 * A text equal for two definitions exactly when they are the same preset:
 * port ids, defaults left out, false flags and keys outside a definition do
 * not count. Throws the schema's error for a value that is no definition.
 */
export function definitionSignature(definition: NodeDefinition): string {
  const { inputs, outputs, originalPorts, inEqualsOut, hidePortNames, ...rest } = nodeDefinitionSchema.parse(definition);
  const identity: Record<string, unknown> = rest;
  if (inEqualsOut === true) identity.inEqualsOut = true;
  if (hidePortNames === true) identity.hidePortNames = true;
  identity.inputs = inputs.map(portPair);
  identity.outputs = outputs.map(portPair);
  if (originalPorts) identity.originalPorts = [originalPorts.inputs.map(portPair), originalPorts.outputs.map(portPair)];
  if (definition.subgraph !== undefined) identity.subgraph = parseGraph(definition.subgraph);
  return JSON.stringify(identity);
}

function signatureOrNothing(definition: NodeDefinition): string | undefined {
  try {
    return definitionSignature(definition);
  } catch {
    return undefined;
  }
}

/** Every task node of the graphs and of the packed insides below them, without recursion. */
function forEachTaskNode(graphs: Iterable<Graph>, visit: (node: TaskNode) => void): void {
  const pending = [...graphs];
  while (pending.length > 0) {
    for (const node of pending.pop()!.nodes) {
      if (node.type !== 'task') continue;
      visit(node);
      if (node.data.subgraph) pending.push(node.data.subgraph);
    }
  }
}

function templateInsides(templates: readonly Template[]): Graph[] {
  const graphs: Graph[] = [];
  for (const template of templates) if (template.subgraph) graphs.push(template.subgraph);
  return graphs;
}

type DataUpdate = (data: TaskData, original: TaskData) => TaskData;

/**
 * New graphs down every packed inside, with `update` applied to each task
 * node's data (given with its inside already updated, and as it was).
 */
function mapTaskData<G extends Graph>(graph: G, update: DataUpdate): G {
  const nodes = graph.nodes.map((node): GraphNode => {
    if (node.type !== 'task') return node;
    const inside = node.data.subgraph;
    const data = update(inside ? { ...node.data, subgraph: mapTaskData(inside, update) } : node.data, node.data);
    return data === node.data ? node : { ...node, data };
  });
  return { ...graph, nodes };
}

function mapProjectGraphs(project: ProjectDocument, templates: Template[], update: DataUpdate): ProjectDocument {
  return {
    ...mapTaskData(project, update),
    templates: templates.map((template) =>
      template.subgraph ? { ...template, subgraph: mapTaskData(template.subgraph, update) } : template,
    ),
    canvases: project.canvases.map((canvas) => ({ ...canvas, graph: mapTaskData(canvas.graph, update) })),
  };
}

/** Fills in `templateId` where exactly one template matches a node's title and signature. */
export function inferTemplateIds(project: ProjectDocument): ProjectDocument {
  if (project.templates.length === 0) return project;
  // title -> signature -> template id, or null once two templates share both.
  const index = new Map<string, Map<string, string | null>>();
  for (const template of project.templates) {
    const signature = signatureOrNothing(template);
    if (signature === undefined) continue;
    let bySignature = index.get(template.title);
    if (!bySignature) index.set(template.title, (bySignature = new Map()));
    bySignature.set(signature, bySignature.has(signature) ? null : template.id);
  }
  return mapProjectGraphs(project, project.templates, (data, original) => {
    if (data.boundary || data.templateId !== undefined) return data;
    const bySignature = index.get(data.title);
    if (!bySignature) return data;
    // Signed as read, before its inside gained ids, like the templates were.
    const signature = signatureOrNothing(original);
    const id = signature === undefined ? undefined : bySignature.get(signature);
    return id ? { ...data, templateId: id } : data;
  });
}

/**
 * The templates the graphs need (packed insides and the insides of needed
 * templates included) with their library groups. A reference to a template
 * the project lacks brings back one made from the referring node's data.
 */
export function collectTemplates(
  project: ProjectDocument,
  graphs: readonly Graph[] = [project, ...project.canvases.map((canvas) => canvas.graph)],
): TemplateBundle {
  const own = new Map<string, Template>();
  for (const template of project.templates) if (!own.has(template.id)) own.set(template.id, template);
  const referenced = new Set<string>();
  const synthesized = new Map<string, Template>();
  const pending = [...graphs];
  while (pending.length > 0) {
    forEachTaskNode([pending.pop()!], (node) => {
      const { templateId, boundary } = node.data;
      if (boundary || templateId === undefined || referenced.has(templateId)) return;
      referenced.add(templateId);
      const template = own.get(templateId);
      if (template) {
        if (template.subgraph) pending.push(template.subgraph);
        return;
      }
      // Copied only here: the draft is normalised after every edit, over every node.
      const { templateId: _templateId, collapsed: _collapsed, boundary: _boundary, ...definition } = node.data;
      synthesized.set(templateId, { ...definition, id: templateId });
    });
  }
  const templates = project.templates.filter((template) => referenced.has(template.id)).concat([...synthesized.values()]);
  const groupIds = new Set<string>();
  for (const template of templates) if (template.groupId !== undefined) groupIds.add(template.groupId);
  return { templates, libraryGroups: project.libraryGroups.filter((group) => groupIds.has(group.id)) };
}

/** Adds the bundle's templates and groups whose ids are new; the project's entries win. */
export function mergeTemplateBundle(project: ProjectDocument, bundle: TemplateBundle): ProjectDocument {
  const templateIds = new Set(project.templates.map((template) => template.id));
  const templates = bundle.templates.filter((template) => !templateIds.has(template.id) && templateIds.add(template.id));
  const groupIds = new Set(project.libraryGroups.map((group) => group.id));
  const groups = bundle.libraryGroups.filter((group) => !groupIds.has(group.id) && groupIds.add(group.id));
  if (templates.length === 0 && groups.length === 0) return project;
  return {
    ...project,
    templates: project.templates.concat(templates),
    libraryGroups: project.libraryGroups.concat(groups),
  };
}

/** The project without those templates and without any reference to them. */
export function removeTemplates(project: ProjectDocument, ids: Iterable<string>): ProjectDocument {
  const removed = new Set(ids);
  if (removed.size === 0) return project;
  const templates = project.templates.filter((template) => !removed.has(template.id));
  return mapProjectGraphs(project, templates, (data) => {
    if (data.templateId === undefined || !removed.has(data.templateId)) return data;
    const { templateId: _removed, ...rest } = data;
    return rest;
  });
}

function withoutGroupId(template: Template): Template {
  const { groupId: _groupId, ...rest } = template;
  return rest;
}

/**
 * The project as it is written: no templates of built-in nodes (nor references
 * to them), no groups in the built-in folder, and a template for every
 * reference that lacks one.
 */
export function normalizeProject(project: ProjectDocument): ProjectDocument {
  // A dangling reference to a built-in id is cleared too: otherwise the step
  // below would bring back a template the project must never own.
  const builtinIds = new Set<string>();
  for (const template of project.templates) if (isSystemNodeId(template.id)) builtinIds.add(template.id);
  forEachTaskNode([project, ...project.canvases.map((canvas) => canvas.graph), ...templateInsides(project.templates)], (node) => {
    const id = node.data.templateId;
    if (id !== undefined && isSystemNodeId(id)) builtinIds.add(id);
  });
  let result = removeTemplates(project, builtinIds);

  const builtinGroups = new Set<string>();
  for (const group of result.libraryGroups) if (isBuiltinFolderPath(group.path ?? group.title)) builtinGroups.add(group.id);
  if (builtinGroups.size > 0) {
    result = {
      ...result,
      libraryGroups: result.libraryGroups.filter((group) => !builtinGroups.has(group.id)),
      templates: result.templates.map((template) =>
        template.groupId !== undefined && builtinGroups.has(template.groupId) ? withoutGroupId(template) : template,
      ),
    };
  }

  const graphs = [result, ...result.canvases.map((canvas) => canvas.graph), ...templateInsides(result.templates)];
  return mergeTemplateBundle(result, collectTemplates(result, graphs));
}
