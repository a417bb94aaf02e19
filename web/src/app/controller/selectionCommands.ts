// Commands on the active canvas's selection and the editor's own clipboard,
// search reveal and panels, shared by the keyboard, the toolbar and the panels.
import type { AlignEdge } from '../../editing/aligning';
import { alignSelection } from '../../editing/aligning';
import { copySelection, fragmentBounds, isPasteIntoCutNode, liveClipboardFragment, pasteFragment, pasteOffset } from '../../editing/clipboard';
import { deleteSelection } from '../../editing/deleting';
import { locationKey, updateGraphAt } from '../../editing/locations';
import { moveSelection } from '../../editing/moving';
import { packSelection } from '../../editing/packing';
import { addPort, duplicatePortNameMessage, updatePort, type PortPatch, type PortSide } from '../../editing/ports';
import { centerOnNode, revealNode, type SearchMatch, type SearchScope } from '../../editing/search';
import { setSelection } from '../../editing/selection';
import { fitView } from '../../editing/view';
import { setWireArrow } from '../../editing/wires';
import { createId } from '../../model/ids';
import { isPortNameTaken } from '../../model/readPorts';
import type { WireArrow } from '../../model/records';
import { telemetryRecorder } from '../../telemetry/recorder';
import type { EditorCore } from './editorCore';
import { groupOperation } from './canvasCommands';
import type { NodeAdding } from './nodeAdding';
import { FOCUS_DURATION, GROUP_FRAME_SIZE } from './placement';

export interface SelectionCommands {
  selectOnly(nodeId?: string): void;
  focusSelection(): void;
  copyOrCut(cut: boolean): boolean;
  pasteClipboard(): boolean;
  createGroup(): void;
  packSelected(): void;
  removeSelected(): void;
  nudge(dx: number, dy: number): void;
  align(edge: AlignEdge): void;
  setWireArrow(wireIds: readonly string[], arrow: WireArrow): void;
  changePort(nodeId: string, side: PortSide, portId: string, change: PortPatch | null): void;
  addDefaultPort(nodeId: string, side: PortSide): void;
  openSearch(): void;
  closeSearch(): void;
  jumpToMatch(match: SearchMatch, scope: SearchScope): void;
  applyPendingReveal(): void;
  /** Closes the first open thing; true when it was the search bar. */
  escape(): boolean;
}

export function createSelectionCommands(core: EditorCore, adding: NodeAdding): SelectionCommands {
  const { runtime } = core;

  const stageSize = () => {
    const rect = runtime.stage.current?.getBoundingClientRect();
    return rect ? { width: rect.width, height: rect.height } : undefined;
  };

  const commands: SelectionCommands = {
    selectOnly(nodeId) {
      core.updateActiveGraph((graph) => setSelection(graph, nodeId === undefined ? [] : [nodeId], []), false);
    },
    focusSelection() {
      const size = stageSize();
      const instance = runtime.instance;
      if (!size || !instance) return;
      const viewport = fitView(core.derived().graph, size, true);
      if (viewport) void instance.setViewport(viewport, { duration: FOCUS_DURATION });
    },
    copyOrCut(cut) {
      telemetryRecorder.feature('copy');
      const { active, graph } = core.derived();
      if (!active) return false;
      const fragment = copySelection(core.get().document.project, graph, active, cut);
      if (!fragment) return false;
      core.set({ clipboard: fragment });
      core.notify({ message: cut ? '已标记剪切，粘贴后移动' : '已复制所选节点' });
      return true;
    },
    pasteClipboard() {
      telemetryRecorder.feature('paste');
      const { clipboard, document, view } = core.get();
      const { active, activeKey } = core.derived();
      if (!clipboard || !active) return false;
      if (isPasteIntoCutNode(clipboard, active)) {
        core.notify({ message: '不能将剪切的节点粘贴到它自己的内部画布。', error: true });
        return true;
      }
      const bounds = fragmentBounds(liveClipboardFragment(document.project, clipboard));
      const same = activeKey === locationKey(clipboard.source);
      const base = same ? { x: bounds.x, y: bounds.y } : adding.visibleCenterPosition(bounds.width, bounds.height);
      const offset = pasteOffset(bounds, base, same, clipboard.pasteCount);
      // A refused paste (the updater says why) leaves the clipboard as it was.
      if (!core.updateProject((project) => pasteFragment(project, active, clipboard, offset))) return true;
      const { cutIds: _cut, ...kept } = clipboard;
      core.set({ clipboard: { ...kept, pasteCount: clipboard.pasteCount + 1 } });
      if (runtime.compact || view.focus) core.setView({ panel: null });
      core.notify({ message: '已粘贴节点' });
      return true;
    },
    createGroup() {
      telemetryRecorder.feature('group');
      const position = adding.visibleCenterPosition(GROUP_FRAME_SIZE.width, GROUP_FRAME_SIZE.height);
      core.updateActiveGraph(groupOperation(position));
      if (runtime.compact) core.setView({ panel: 'inspector' });
    },
    packSelected() {
      telemetryRecorder.feature('pack');
      if (!core.derived().canPack) return;
      if (core.updateActiveGraph((graph) => packSelection(graph))) core.setView({ panel: null });
    },
    removeSelected() {
      if (core.derived().canRemove) core.updateActiveGraph(deleteSelection);
    },
    nudge(dx, dy) {
      core.updateActiveGraph((graph) => moveSelection(graph, { x: dx, y: dy }));
    },
    align(edge) {
      core.updateActiveGraph((graph) => alignSelection(graph, edge));
    },
    setWireArrow(wireIds, arrow) {
      core.updateActiveGraph((graph) => setWireArrow(graph, wireIds, arrow));
    },
    changePort(nodeId, side, portId, change) {
      if (change?.name !== undefined) {
        const node = core.derived().graph.nodes.find((candidate) => candidate.id === nodeId);
        if (node?.type === 'task' && isPortNameTaken(node.data[side], change.name, portId)) {
          core.notify({ message: duplicatePortNameMessage(side), error: true });
          return;
        }
      }
      core.updateActiveGraph((graph) => updatePort(graph, nodeId, side, portId, change ?? undefined));
    },
    addDefaultPort(nodeId, side) {
      const id = createId('port');
      core.updateActiveGraph((graph) => addPort(graph, nodeId, side, { id, type: 'int' }));
    },
    openSearch() {
      if (!core.derived().hasProject) return;
      telemetryRecorder.feature('search');
      core.set({ searchOpen: true, view: { ...core.get().view, panel: null } });
      // The bar mounts with the next drawing; a bar already shown is focused again.
      requestAnimationFrame(() => {
        const input = runtime.searchInput.current;
        input?.focus({ preventScroll: true });
        input?.select();
      });
    },
    closeSearch() {
      core.set({ searchOpen: false });
    },
    jumpToMatch(match, scope) {
      const { location } = match;
      const key = locationKey(location);
      const state = core.get();
      if (location.path.length > 0 && !state.subgraphTabs.some((tab) => locationKey(tab) === key)) {
        core.set({ subgraphTabs: [...state.subgraphTabs, location] });
      }
      runtime.pendingReveal = { key, nodeId: match.node.id };
      core.updateProject((project) => updateGraphAt(project, location, (graph) => revealNode(graph, match.node.id, scope)), false);
      core.setView({ panel: null });
      core.reopenCanvasTab(location);
      commands.applyPendingReveal();
    },
    applyPendingReveal() {
      const reveal = runtime.pendingReveal;
      const instance = runtime.instance;
      const { active, activeKey, graph } = core.derived();
      if (!reveal || !active || reveal.key !== activeKey || !instance?.viewportInitialized) return;
      const size = stageSize();
      if (!size || size.width === 0 || size.height === 0) return;
      const viewport = centerOnNode(graph, reveal.nodeId, size);
      if (viewport) void instance.setViewport(viewport);
      runtime.pendingReveal = null;
    },
    escape() {
      const state = core.get();
      if (state.searchOpen) {
        commands.closeSearch();
        return true;
      }
      if (state.clipboard?.cutIds) core.set({ clipboard: null, notification: null });
      else if (state.view.panel !== null) core.setView({ panel: null });
      else if (state.view.focus) void core.setCanvasFullscreen(false);
      return false;
    },
  };
  return commands;
}

