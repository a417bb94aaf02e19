// Presets whose project and library versions differ, and the project rewritten
// with the library's versions: every node made from a replaced preset is
// rebuilt, keeping the wires its new ports can take.
import { fitFrames } from '../editing/positions';
import { nameKey } from '../model/builtins';
import { instantiateDefinition } from '../model/factories';
import { parseProject } from '../model/read';
import type { Graph, GraphNode, NodeDefinition, Port, ProjectDocument, Template, Wire } from '../model/records';
import { definitionSignature } from '../model/templates';

export interface TemplateConflict {
  embedded: Template;
  local: NodeDefinition & { id: string };
}

type LibraryDefinition = TemplateConflict['local'];

function signatureOrNull(definition: NodeDefinition): string | null {
  try {
    return definitionSignature(definition);
  } catch {
    return null;
  }
}

/** The project's presets that the library holds differently (matched by id, else by name), in project order. */
export function listTemplateConflicts(project: Pick<ProjectDocument, 'templates'>, definitions: readonly LibraryDefinition[]): TemplateConflict[] {
  if (project.templates.length === 0) return [];
  const byId = new Map<string, LibraryDefinition>();
  const byName = new Map<string, LibraryDefinition>();
  for (const definition of definitions) {
    byId.set(definition.id, definition);
    byName.set(nameKey(definition.title), definition);
  }
  const conflicts: TemplateConflict[] = [];
  for (const embedded of project.templates) {
    const local = byId.get(embedded.id) ?? byName.get(nameKey(embedded.title));
    if (local && signatureOrNull(local) !== signatureOrNull(embedded)) conflicts.push({ embedded, local });
  }
  return conflicts;
}

/** The conflicting presets' titles (ids for untitled ones), joined for a message. */
export function conflictNames(conflicts: readonly TemplateConflict[]): string {
  return conflicts.map(({ embedded }) => embedded.title || embedded.id).join('、');
}

/** Old port id to new port id: by id, then by name and type, then by name. */
export function matchPorts(previous: readonly Port[], next: readonly Port[]): Map<string, string> {
  const matched = new Map<string, string>();
  const taken = new Set<number>();
  const passes: ((a: Port, b: Port) => boolean)[] = [
    (a, b) => a.id === b.id,
    (a, b) => a.name === b.name && a.type === b.type,
    (a, b) => a.name === b.name,
  ];
  for (const same of passes) {
    for (const port of previous) {
      if (matched.has(port.id)) continue;
      const index = next.findIndex((candidate, i) => !taken.has(i) && same(port, candidate));
      if (index < 0) continue;
      taken.add(index);
      matched.set(port.id, next[index].id);
    }
  }
  return matched;
}

interface PortMaps {
  inputs: Map<string, string>;
  outputs: Map<string, string>;
}

export function replaceConflictingTemplates(
  project: ProjectDocument,
  conflicts: readonly TemplateConflict[],
): { project: ProjectDocument; removedEdges: number } {
  const replacements = new Map<string, LibraryDefinition>();
  for (const { embedded, local } of conflicts) replacements.set(embedded.id, local);
  let removedEdges = 0;

  const rewrite = <G extends Graph>(graph: G): G => {
    const rebuilt = new Map<string, PortMaps>();
    let changed = false;
    const nodes = graph.nodes.map((node): GraphNode => {
      if (node.type !== 'task') return node;
      const definition = node.data.templateId === undefined ? undefined : replacements.get(node.data.templateId);
      if (definition) {
        const fresh = instantiateDefinition(definition, node.position);
        rebuilt.set(node.id, {
          inputs: matchPorts(node.data.inputs, fresh.data.inputs),
          outputs: matchPorts(node.data.outputs, fresh.data.outputs),
        });
        changed = true;
        return { ...node, data: { ...fresh.data, templateId: definition.id, collapsed: node.data.collapsed } };
      }
      const inside = node.data.subgraph;
      if (!inside) return node;
      const subgraph = rewrite(inside);
      if (subgraph === inside) return node;
      changed = true;
      return { ...node, data: { ...node.data, subgraph } };
    });
    if (!changed) return graph;
    const edges: Wire[] = [];
    for (const edge of graph.edges) {
      const source = rebuilt.get(edge.source);
      const target = rebuilt.get(edge.target);
      const sourceHandle = source ? source.outputs.get(edge.sourceHandle) : edge.sourceHandle;
      const targetHandle = target ? target.inputs.get(edge.targetHandle) : edge.targetHandle;
      if (sourceHandle === undefined || targetHandle === undefined) {
        removedEdges += 1;
        continue;
      }
      edges.push(source || target ? { ...edge, sourceHandle, targetHandle } : edge);
    }
    return { ...graph, nodes: fitFrames(nodes), edges };
  };

  const templates = new Map<string, Template>();
  for (const template of project.templates) {
    const local = replacements.get(template.id);
    if (local) {
      const { groupId: _groupId, ...definition } = local as Template;
      templates.set(local.id, template.groupId === undefined ? definition : { ...definition, groupId: template.groupId });
    } else if (!templates.has(template.id)) {
      templates.set(template.id, template.subgraph ? { ...template, subgraph: rewrite(template.subgraph) } : template);
    }
  }
  const rewritten: ProjectDocument = {
    ...rewrite(project),
    templates: [...templates.values()],
    canvases: project.canvases.map((canvas) => ({ ...canvas, graph: rewrite(canvas.graph) })),
  };
  const read = parseProject(rewritten, {
    requireEmbeddedTemplates: false,
    onRemovedInputEdges: (count) => {
      removedEdges += count;
    },
  });
  return { project: read, removedEdges };
}
