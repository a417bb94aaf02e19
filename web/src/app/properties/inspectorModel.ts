// Decisions of the properties panel that need no React: what to show for a
// selection and how the panel's small pieces are labelled and placed.
import { frameTitle, nodeTitle } from '../../model/factories';
import { hasEditablePorts } from '../../model/readGraphUtils';
import { PALETTE, type FrameNode, type GraphNode, type TaskData, type TaskNode, type Wire, type WireArrow } from '../../model/records';
import type { PortSide } from '../../editing/ports';

export type InspectorContent =
  | { kind: 'empty' }
  | { kind: 'task'; node: TaskNode }
  | { kind: 'frame'; frame: FrameNode }
  | { kind: 'wire'; wire: Wire }
  | { kind: 'multi'; count: number };

export function inspectorContent(selected: readonly GraphNode[], selectedEdges: readonly Wire[]): InspectorContent {
  const count = selected.length + selectedEdges.length;
  if (count === 0) return { kind: 'empty' };
  if (count > 1) return { kind: 'multi', count };
  const [node] = selected;
  if (!node) return { kind: 'wire', wire: selectedEdges[0] };
  return node.type === 'frame' ? { kind: 'frame', frame: node } : { kind: 'task', node };
}

/** The kind line under a node's title, as a source text. */
export function nodeKindLabel(data: TaskData): string {
  if (data.boundary === 'input') return '定义外部输入';
  if (data.boundary === 'output') return '定义外部输出';
  if (data.subgraph) return '打包节点';
  if (data.kind === 'comment') return '注释节点';
  if (data.kind === 'image') return '图片节点';
  if (data.table) return '表格节点';
  if (data.kind === 'dot') return '连线转接点';
  return '节点';
}

/** The port sides the panel edits: a boundary node only the side it defines. */
export function editablePortSides(data: TaskData): PortSide[] {
  if (!hasEditablePorts(data.kind)) return [];
  if (data.boundary === 'input') return ['outputs'];
  if (data.boundary === 'output') return ['inputs'];
  return ['inputs', 'outputs'];
}

/** The arrow all the wires share, or nothing when they differ. */
export function commonArrow(wires: readonly Wire[]): WireArrow | undefined {
  const first = wires[0]?.arrow;
  return wires.every((wire) => wire.arrow === first) ? first : undefined;
}

/** The frame's direct members in graph order. */
export function frameMembers(nodes: readonly GraphNode[], frameId: string): GraphNode[] {
  return nodes.filter((node) => node.parentId === frameId);
}

export function memberName(node: GraphNode): string {
  return node.type === 'frame' ? frameTitle(node.data) : nodeTitle(node.data);
}

export const MEMBERS_SHOWN = 10;

/** The preset swatches: the palette colours with their names (source texts). */
export const PRESET_SWATCHES: readonly { color: string; name: string }[] = Object.freeze(
  ['薄荷绿', '浅蓝', '淡紫', '玫红', '琥珀', '灰蓝'].map((name, index) => ({ color: PALETTE[index], name })),
);

const PRESET_COLORS = new Set<string>(PALETTE.map((color) => color.toLowerCase()));

export function sameColor(a: string, b: string): boolean {
  return a.toLowerCase() === b.toLowerCase();
}

/** The current colour can be added: it is neither a preset nor already a custom colour. */
export function canAddColor(color: string, customColors: readonly string[]): boolean {
  return !PRESET_COLORS.has(color.toLowerCase()) && !customColors.some((custom) => sameColor(custom, color));
}

export function opacityPercent(opacity: number): number {
  return Math.round(opacity * 100);
}

const PALETTE_MENU_WIDTH = 116;

type Rect = Pick<DOMRect, 'left' | 'top' | 'bottom' | 'width'>;

/** Where the custom-colour menu goes, relative to the palette: under the swatch, kept inside. */
export function paletteMenuPosition(swatch: Rect, palette: Rect): { left: number; top: number } {
  return {
    left: Math.max(0, Math.min(swatch.left - palette.left, palette.width - PALETTE_MENU_WIDTH)),
    top: swatch.bottom - palette.top + 4,
  };
}
