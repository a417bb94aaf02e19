import { fitFrames } from '../editing/positions';
import { translate } from '../i18n';
import { createEmptyProject, createFrame, createTaskNode, createWire } from '../model/factories';
import type { GraphNode, Position, ProjectDocument, Template } from '../model/records';
import { localizeSystemDefinition, systemDefinitions } from '../model/systemDefinitions';

const SAMPLE_IDS = ['source', 'parameters', 'filter', 'merge', 'output'] as const;
type SampleId = (typeof SAMPLE_IDS)[number];

const FRAME_ID = 'group-transform';

const PLACES: Record<SampleId, { position: Position; inFrame?: true; selected?: true }> = {
  source: { position: { x: 12, y: 121 } },
  parameters: { position: { x: 12, y: 310 } },
  filter: { position: { x: 24, y: 46 }, inFrame: true, selected: true },
  merge: { position: { x: 24, y: 257 }, inFrame: true },
  output: { position: { x: 694, y: 205 } },
};

/** The project a browser opens when it has no workspace draft. */
export function createSampleProject(definitions: readonly { definition: Template }[] = systemDefinitions): ProjectDocument {
  const byId = new Map(definitions.map(({ definition }) => [definition.id, definition]));
  const frame = createFrame({ x: 328, y: 56 }, FRAME_ID);
  frame.data.title = translate('数据转换');
  const nodes: GraphNode[] = [frame];
  for (const id of SAMPLE_IDS) {
    const definition = byId.get(id);
    if (!definition) return createEmptyProject();
    const place = PLACES[id];
    const node = createTaskNode(id, localizeSystemDefinition(definition), { ...place.position });
    if (place.inFrame) node.parentId = FRAME_ID;
    if (place.selected) node.selected = true;
    nodes.push(node);
  }
  return {
    ...createEmptyProject(),
    name: translate('数据处理示例'),
    nodes: fitFrames(nodes),
    edges: [
      createWire('source-filter', 'source', 'rows', 'filter', 'rows'),
      createWire('parameters-filter', 'parameters', 'limit', 'filter', 'limit'),
      createWire('parameters-merge', 'parameters', 'settings', 'merge', 'settings'),
      createWire('filter-output', 'filter', 'result', 'output', 'result'),
      createWire('merge-output', 'merge', 'result', 'output', 'note'),
    ],
  };
}
