// Growth of the graph edits on projects of 1,000 and 5,000 task nodes: each row
// is the time of one operation at both sizes, so a ratio well above the 5x of
// the node counts points at an edit that is worse than linear.
import { it } from 'vitest';
import { createRootState } from '../web/src/app/state/rootState';
import { updateActiveGraphState } from '../web/src/app/state/transitions';
import { initialViewState } from '../web/src/app/state/viewState';
import { copySelection, pasteFragment } from '../web/src/editing/clipboard';
import { createHistory, recordEdit, stepHistory } from '../web/src/editing/history';
import { MAIN_LOCATION, updateGraphAt } from '../web/src/editing/locations';
import { moveNodes } from '../web/src/editing/moving';
import { packSelection } from '../web/src/editing/packing';
import { searchNodes } from '../web/src/editing/search';
import { setSelection } from '../web/src/editing/selection';
import { canConnect, connectWire, nodesByIdOf, wiresByInputOf } from '../web/src/editing/wires';
import type { GraphNode, ProjectDocument, TaskNode, Wire } from '../web/src/model/records';
import { benchProject, medianTime, nestedFrame, taskNode as benchTask } from './generators';

const SIZES = [1_000, 5_000];
const RUNS = 7;
const PER_FRAME = 50;
const HISTORY_EDITS = 1_000;

function taskNode(i: number, parentId: string): TaskNode {
  const position = { x: 24 + (i % 5) * 240, y: 46 + Math.floor((i % PER_FRAME) / 5) * 140 };
  return benchTask(`node-${i}`, `Task ${i % 97}`, position, {}, parentId);
}

/** `count` task nodes, 50 to a fitted frame, every other frame inside the one before, and a ring of `count` wires. */
function generateProject(count: number): ProjectDocument {
  const frames: GraphNode[] = [];
  const tasks: GraphNode[] = [];
  for (let f = 0; f < Math.ceil(count / PER_FRAME); f += 1) {
    frames.push(nestedFrame(f, { x: (f % 20) * 1400, y: Math.floor(f / 20) * 1600 }, 272, 146));
  }
  for (let i = 0; i < count; i += 1) tasks.push(taskNode(i, `group-${Math.floor(i / PER_FRAME)}`));
  const edges: Wire[] = [];
  for (let i = 0; i < count; i += 1) {
    edges.push({ id: `link-${i}`, source: `node-${i}`, sourceHandle: 'out', target: `node-${(i + 1) % count}`, targetHandle: 'in-a', arrow: 'forward' });
  }
  const project = benchProject([...frames, ...tasks], edges);
  // Start from fitted frames, as an edited project is.
  return moveNodes(project, [], { x: 0, y: 0 });
}

const median = (run: () => void) => medianTime(RUNS, run);

const ids = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => `node-${from + i}`);

function measure(count: number): Record<string, number> {
  const project = generateProject(count);
  const middle = Math.floor(count / 2);
  const at = (operation: Parameters<typeof updateGraphAt>[2]) => updateGraphAt(project, MAIN_LOCATION, operation);

  const crossing: Wire = { id: 'link-new', source: `node-${middle}`, sourceHandle: 'out', target: 'node-3', targetHandle: 'in-b', arrow: 'forward' };
  // A fresh wire list per run, so the connect pays for its wire index as after any edit.
  const freshLists = Array.from({ length: RUNS + 1 }, () => project.edges.slice());
  let fresh = 0;

  const packable = setSelection(project, ids(middle, middle + 50), []);
  const copied = setSelection(project, ids(0, 500), []);
  // The editor's updater, which every edit passes: it also keeps the nesting limit.
  const editor = (start: ProjectDocument) => createRootState({ project: start, dirty: false, source: '已打开' }, initialViewState(false, 'forward'));
  const openProject = editor(project);
  const openPackable = editor(packable);

  const history = () => {
    let current = project;
    let edits = createHistory();
    for (let i = 0; i < HISTORY_EDITS; i += 1) {
      const next = updateGraphAt(current, MAIN_LOCATION, (graph) => moveNodes(graph, [`node-${i % count}`], { x: 1, y: 0 }));
      edits = recordEdit(edits, current);
      current = next;
    }
    let steps = 0;
    for (const direction of ['undo', 'redo'] as const) {
      for (let step = stepHistory(edits, current, direction); step; step = stepHistory(edits, current, direction)) {
        ({ history: edits, project: current } = step);
        steps += 1;
      }
    }
    return steps;
  };
  const historySteps = history();

  return {
    'move one node + refit': median(() => at((graph) => moveNodes(graph, [`node-${middle}`], { x: 7, y: 3 }))),
    'connect (new wire index)': median(() => connectWire({ ...project, edges: freshLists[fresh++ % freshLists.length] }, crossing)),
    'canConnect (cached index)': median(() => canConnect(nodesByIdOf(project.nodes), wiresByInputOf(project.edges), crossing)),
    'pack 50 nodes': median(() => packSelection(packable)),
    'move one node through the updater': median(() => updateActiveGraphState(openProject, (graph) => moveNodes(graph, [`node-${middle}`], { x: 7, y: 3 }))),
    'pack 50 nodes through the updater': median(() => updateActiveGraphState(openPackable, (graph) => packSelection(graph))),
    'search keystroke': median(() => searchNodes(project, 'name', 'Task 4')),
    'copy + paste 500 nodes': median(() => {
      const clipboard = copySelection(copied, copied, MAIN_LOCATION, false)!;
      pasteFragment(copied, MAIN_LOCATION, clipboard, { x: 40, y: 40 });
    }),
    'edit + record, undo, redo (per step)': median(history) / (HISTORY_EDITS + historySteps),
  };
}

it('graph edits grow at most linearly', () => {
  const [small, large] = SIZES.map(measure);
  const rows = Object.keys(small).map((operation) => ({
    operation,
    [`${SIZES[0]} nodes ms`]: +small[operation].toFixed(3),
    [`${SIZES[1]} nodes ms`]: +large[operation].toFixed(3),
    ratio: +(large[operation] / small[operation]).toFixed(1),
  }));
  console.table(rows);
});
