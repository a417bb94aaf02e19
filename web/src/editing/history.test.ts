import { describe, expect, it } from 'vitest';
import type { Graph, ProjectDocument } from '../model/records';
import { project } from '../model/fixtures.testing';
import { createHistory, keepGraphViewports, keepProjectViewports, recordEdit, stepHistory, type EditHistory } from './history';
import { packed, task, taskOf } from './graphs.testing';

/** Records `count` edits, each from a project named by its step, and returns the history and the last project. */
function edits(count: number, history: EditHistory = createHistory(), group?: unknown) {
  let current = project({ name: 'p0' });
  for (let i = 1; i <= count; i += 1) {
    history = recordEdit(history, current, group);
    current = project({ name: `p${i}` });
  }
  return { history, current };
}

describe('recording', () => {
  it('starts at the given revision', () => {
    expect(createHistory()).toEqual({ undo: [], redo: [], revision: 0, sequence: 0 });
    expect(createHistory(1)).toMatchObject({ revision: 1, sequence: 1 });
  });

  it('keeps the last 100 steps', () => {
    const { history } = edits(101);
    expect(history.undo).toHaveLength(100);
    expect(history.undo[0].project.name).toBe('p1');
    expect(history.revision).toBe(101);
  });

  it('merges edits of one group into one step, each with a new revision', () => {
    const token = {};
    const { history } = edits(3, createHistory(), token);
    expect(history.undo).toHaveLength(1);
    expect(history.undo[0]).toMatchObject({ project: { name: 'p0' }, revision: 0 });
    expect(history).toMatchObject({ revision: 3, sequence: 3, group: token });
  });

  it('never merges edits without a group', () => {
    expect(edits(2).history.undo).toHaveLength(2);
  });
});

describe('stepping', () => {
  it('yields nothing on an empty stack', () => {
    expect(stepHistory(createHistory(), project(), 'undo')).toBeUndefined();
    expect(stepHistory(createHistory(), project(), 'redo')).toBeUndefined();
  });

  it('goes back and forth between revisions and hands out new ones afterwards', () => {
    const { history, current } = edits(2);
    const undone = stepHistory(history, current, 'undo')!;
    expect(undone.project.name).toBe('p1');
    expect(undone.history).toMatchObject({ revision: 1, sequence: 2 });
    expect(undone.history.redo).toEqual([{ project: current, revision: 2 }]);
    const redone = stepHistory(undone.history, undone.project, 'redo')!;
    expect(redone.project).toBe(current);
    expect(redone.history).toMatchObject({ revision: 2, sequence: 2, redo: [] });
    expect(redone.history.undo).toHaveLength(2);
    expect(recordEdit(redone.history, redone.project).revision).toBe(3);
  });

  it('clears redo on a new edit, and a step breaks the group', () => {
    const token = {};
    const { history, current } = edits(2, createHistory(), token);
    const withOther = recordEdit(history, current);
    const grouped = recordEdit(withOther, project({ name: 'x' }), token);
    const undone = stepHistory(grouped, project({ name: 'y' }), 'undo')!;
    expect(undone.history.group).toBeUndefined();
    const after = recordEdit(undone.history, undone.project, token);
    expect(after.redo).toEqual([]);
    expect(after.undo).toHaveLength(undone.history.undo.length + 1);
  });

  it('keeps the current viewport when undoing', () => {
    const before = project({ name: 'before', viewport: { x: 0, y: 0, zoom: 1 } });
    const history = recordEdit(createHistory(), before);
    const panned = project({ name: 'after', viewport: { x: 50, y: 60, zoom: 2 } });
    expect(stepHistory(history, panned, 'undo')!.project).toMatchObject({ name: 'before', viewport: { x: 50, y: 60, zoom: 2 } });
  });
});

describe('keeping viewports', () => {
  const view = (x: number) => ({ x, y: 0, zoom: 1 });
  const inner = (viewport?: ReturnType<typeof view>): Graph => {
    const node = packed('p', [], []);
    return { nodes: [{ ...node, data: { ...node.data, subgraph: { ...node.data.subgraph!, viewport } } }], edges: [] };
  };

  it('returns the restored graph itself when nothing differs', () => {
    const graph = inner(view(1));
    expect(keepGraphViewports(graph, graph)).toBe(graph);
    const same = { ...graph, edges: [] };
    expect(keepGraphViewports(same, { ...graph, nodes: graph.nodes })).toBe(same);
  });

  it('takes the viewports of packed nodes matched by id, and removes one the current graph lacks', () => {
    const restored = { ...inner(view(1)), viewport: view(1), nodes: [...inner(view(1)).nodes, task('other')] };
    const current = inner(view(9));
    const result = keepGraphViewports(restored, current);
    expect(result).not.toHaveProperty('viewport');
    expect(taskOf(result.nodes, 'p').data.subgraph!.viewport).toEqual(view(9));
    expect(result.nodes[1]).toBe(restored.nodes[1]);
  });

  it('leaves a packed node that no longer exists with its stored viewport', () => {
    const restored = inner(view(1));
    const result = keepGraphViewports(restored, { nodes: [], edges: [], viewport: view(3) });
    expect(taskOf(result.nodes, 'p').data.subgraph!.viewport).toEqual(view(1));
    expect(result.viewport).toEqual(view(3));
  });

  it('matches canvases by id', () => {
    const canvas = (id: string, x: number) => ({ id, title: id, graph: { nodes: [], edges: [], viewport: view(x) } });
    const restored: ProjectDocument = project({ canvases: [canvas('a', 1), canvas('gone', 1)] });
    const current: ProjectDocument = project({ canvases: [canvas('a', 7)] });
    const result = keepProjectViewports(restored, current);
    expect(result.canvases.map((c) => c.graph.viewport)).toEqual([view(7), view(1)]);
    expect(result.canvases[1]).toBe(restored.canvases[1]);
  });

  it('stops at the nesting limit instead of recursing without end', () => {
    const chain = (x: number) => {
      let graph: Graph = { nodes: [], edges: [], viewport: view(x) };
      for (let i = 0; i < 5000; i += 1) {
        const node = packed('p', [], []);
        graph = { nodes: [{ ...node, data: { ...node.data, subgraph: graph } }], edges: [], viewport: view(x) };
      }
      return graph;
    };
    const result = keepGraphViewports(chain(1), chain(2));
    expect(result.viewport).toEqual(view(2));
    expect(taskOf(result.nodes, 'p').data.subgraph!.viewport).toEqual(view(2));
  });
});
