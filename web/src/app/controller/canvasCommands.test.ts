import type { NodeChange } from '@xyflow/react';
import { describe, expect, it } from 'vitest';
import '../../canvas/view/flowChanges.testing';
import type { Graph, TaskNode } from '../../model/records';
import { systemDefinitions } from '../../model/systemDefinitions';
import { frame, port, task, template, wire } from '../../model/fixtures.testing';
import {
  addNodeOperation,
  dropOperation,
  groupOperation,
  nodeChangesOperation,
  nodeForDefinition,
  wireForConnection,
} from './canvasCommands';

const dotDefinition = systemDefinitions.find(({ definition }) => definition.id === 'dot')!.definition;

function listGraph(): Graph {
  return {
    nodes: [task('a', { outputs: [port('out', 'out', 'list')] }, { selected: true }), task('b', { inputs: [port('in', 'in', 'list')] })],
    edges: [{ ...wire('w', 'a', 'out', 'b', 'in'), selected: true }],
  };
}

describe('adding nodes', () => {
  it('links presets to their template but not built-in nodes', () => {
    expect(nodeForDefinition(template('template-x')).data.templateId).toBe('template-x');
    expect(nodeForDefinition(dotDefinition).data.templateId).toBeUndefined();
  });

  it('adds the node as the only selection', () => {
    const node = nodeForDefinition(template('template-x'));
    const graph = addNodeOperation(node, { x: 5, y: 6 })(listGraph());
    expect(graph.nodes.filter((n) => n.selected).map((n) => n.id)).toEqual([node.id]);
    expect(graph.nodes.at(-1)?.position).toEqual({ x: 5, y: 6 });
    expect(graph.edges.some((w) => w.selected)).toBe(false);
  });

  it('splices a dot into the wire it was added on', () => {
    const dot = nodeForDefinition(dotDefinition);
    const graph = addNodeOperation(dot, { x: 0, y: 0 }, { wireId: 'w', linkId: 'link-2' })(listGraph());
    expect(graph.edges.map((w) => [w.source, w.target])).toEqual([
      ['a', dot.id],
      [dot.id, 'b'],
    ]);
  });

  it('adds nothing when the splice is refused', () => {
    const before = listGraph();
    const dot = nodeForDefinition(dotDefinition);
    expect(addNodeOperation(dot, { x: 0, y: 0 }, { wireId: 'missing', linkId: 'link-2' })(before)).toBe(before);
  });
});

describe('node changes from the canvas', () => {
  const framed: Graph = {
    nodes: [frame('f'), task('t', {}, { parentId: 'f', position: { x: 24, y: 46 } }), task('c', { kind: 'comment' })],
    edges: [],
  };

  it('records a move and refits frames outside a drag', () => {
    const changes: NodeChange[] = [{ type: 'position', id: 't', position: { x: 100, y: 46 } }];
    const outcome = nodeChangesOperation(changes, false);
    expect(outcome.record).toBe(true);
    const moved = outcome.operation(framed);
    const fitted = moved.nodes.find((n) => n.id === 'f')!;
    expect(fitted.position.x).toBeGreaterThan(0);
  });

  it('does not refit during a drag and reports its end', () => {
    const changes: NodeChange[] = [{ type: 'position', id: 't', position: { x: 100, y: 46 }, dragging: false }];
    const outcome = nodeChangesOperation(changes, true);
    expect(outcome.dragEnded).toBe(true);
    expect(outcome.operation(framed).nodes.find((n) => n.id === 'f')?.position).toEqual({ x: 0, y: 0 });
  });

  it('keeps selection and measuring out of the history', () => {
    const outcome = nodeChangesOperation(
      [
        { type: 'select', id: 't', selected: true },
        { type: 'dimensions', id: 'c', dimensions: { width: 10, height: 10 } },
      ],
      false,
    );
    expect(outcome.record).toBe(false);
  });

  it('remembers a user resize: frames stop fitting, comments keep their size', () => {
    const changes: NodeChange[] = [
      { type: 'dimensions', id: 'f', dimensions: { width: 400, height: 300 }, resizing: true, setAttributes: true },
      { type: 'dimensions', id: 'c', dimensions: { width: 300, height: 200 }, resizing: true, setAttributes: true },
    ];
    const outcome = nodeChangesOperation(changes, false);
    expect(outcome.record).toBe(true);
    const graph = outcome.operation(framed);
    const resizedFrame = graph.nodes.find((n) => n.id === 'f')!;
    expect(resizedFrame.type === 'frame' && resizedFrame.data.manualSize).toBe(true);
    expect((graph.nodes.find((n) => n.id === 'c') as TaskNode).data.commentSize).toEqual({ width: 300, height: 200 });
  });
});

describe('drops, connections and groups', () => {
  it('moves nodes between frames only with Alt', () => {
    const big = { ...frame('f'), width: 600, height: 400 };
    const graph: Graph = { nodes: [big, task('t', {}, { position: { x: 40, y: 60 } })], edges: [] };
    const plain = dropOperation(new Set(['t']), false)(graph);
    expect(plain.nodes.find((n) => n.id === 't')?.parentId).toBeUndefined();
    const transferred = dropOperation(new Set(['t']), true)(graph);
    expect(transferred.nodes.find((n) => n.id === 't')?.parentId).toBe('f');
  });

  it('makes no wire without both handles', () => {
    expect(wireForConnection({ source: 'a', sourceHandle: null, target: 'b', targetHandle: 'in' }, 'link-1', 'both')).toBeUndefined();
    expect(wireForConnection({ source: 'a', sourceHandle: 'out', target: 'b', targetHandle: 'in' }, 'link-1', 'both')).toMatchObject({
      id: 'link-1',
      arrow: 'both',
    });
  });

  it('groups the selection and deselects wires', () => {
    const graph = groupOperation({ x: 0, y: 0 }, 'group-new')(listGraph());
    expect(graph.nodes.find((n) => n.id === 'a')?.parentId).toBe('group-new');
    expect(graph.edges.some((w) => w.selected)).toBe(false);
  });
});
