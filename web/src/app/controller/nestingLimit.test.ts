// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { NESTING_LIMIT_MESSAGE } from '../../editing/nestingLimit';
import { templateFromNode } from '../../editing/nodeData';
import { inside, nestedPath, nestedProject, task } from '../../model/fixtures.testing';
import { MAX_GRAPH_DEPTH, type ProjectDocument, type TaskNode } from '../../model/records';
import { serializeProject } from '../../model/write';
import { attachFakeCanvas, controllerFor } from './controller.testing';
import type { EditorController } from './useEditorController';

const at = (x: number, y: number) => ({ position: { x, y } });

/**
 * Packed nodes `depth` levels deep ("packed-1" on the main canvas), two
 * selected task nodes in the innermost canvas, and an empty packed node "host"
 * beside the chain.
 */
function deepProject(depth: number): ProjectDocument {
  const chain = nestedProject(depth, [task('a', {}, { selected: true, ...at(0, 0) }), task('b', {}, { selected: true, ...at(300, 0) })]);
  return { ...chain, nodes: [...chain.nodes, task('host', { title: 'Host', subgraph: inside([], []) }, at(600, 0))] };
}

/** The controller showing the canvas at the end of `path`, with a fake canvas drawn. */
function showing(depth: number, path: readonly string[]): EditorController {
  const controller = controllerFor(deepProject(depth));
  for (const id of path) controller.core.openNestedCanvas(id);
  attachFakeCanvas(controller);
  controller.core.setView({ panel: 'library' });
  return controller;
}

/** A preset made from the top packed node, as its "Save as preset" makes one. */
const topPreset = (controller: EditorController) => templateFromNode(controller.core.get().document.project.nodes[0] as TaskNode);

/** A copy (or cut) of the top packed node on the clipboard, pasting into `target`. */
function copied(depth: number, cut: boolean, target: string): EditorController {
  const controller = showing(depth, []);
  controller.selection.selectOnly('packed-1');
  controller.selection.copyOrCut(cut);
  controller.core.openNestedCanvas(target);
  attachFakeCanvas(controller);
  controller.core.setView({ panel: 'library' });
  return controller;
}

/**
 * Each user path that adds nesting, set up at a depth and then taken; at
 * `MAX_GRAPH_DEPTH` it would nest one level past the limit.
 */
const paths: [string, (depth: number) => EditorController, (controller: EditorController) => void][] = [
  ["packing the innermost canvas's two nodes", (depth) => showing(depth, nestedPath(depth)), ({ selection }) => selection.packSelected()],
  ['pasting a copy of the top packed node into its own inside', (depth) => copied(depth, false, 'packed-1'), ({ selection }) => selection.pasteClipboard()],
  ['moving the cut top packed node into the host beside it', (depth) => copied(depth, true, 'host'), ({ selection }) => selection.pasteClipboard()],
  ['adding its preset inside it from the library panel', (depth) => showing(depth, ['packed-1']), (controller) => controller.adding.addNode(topPreset(controller))],
  ['adding its preset inside it from the add-node menu', (depth) => showing(depth, ['packed-1']), (controller) => controller.adding.addNode(topPreset(controller), { x: 100, y: 400 })],
  ['dropping its preset inside it', (depth) => showing(depth, ['packed-1']), (controller) => controller.adding.dropDefinitions([topPreset(controller)], { x: 300, y: 400 })],
];

describe('the nesting limit', () => {
  it.each(paths)('%s is refused with a notice, changing nothing', (_name, open, act) => {
    const controller = open(MAX_GRAPH_DEPTH);
    const before = controller.core.get();
    act(controller);
    const after = controller.core.get();
    expect(after.notification).toEqual({ message: NESTING_LIMIT_MESSAGE, error: true });
    expect(after.document).toBe(before.document);
    // A refused paste keeps the clipboard as it was, a cut's marks included.
    expect(after.clipboard).toBe(before.clipboard);
    expect(after.view.panel).toBe(before.view.panel);
    expect(() => serializeProject(after.document.project)).not.toThrow();
  });

  it.each(paths)('%s one level shallower applies as one undo step', (_name, open, act) => {
    const controller = open(MAX_GRAPH_DEPTH - 1);
    act(controller);
    const { document, notification } = controller.core.get();
    expect(notification?.message).not.toBe(NESTING_LIMIT_MESSAGE);
    expect(document.history.undo).toHaveLength(1);
    expect(() => serializeProject(document.project)).not.toThrow();
  });
});
