// The scene the light layer paints, as plain records: what its hit tests and
// the page's probes read back.
import type { Box } from '../../model/records';
import type { TitleLine } from './titles';

export interface LightCard {
  id: string;
  x: number;
  y: number;
  width: number;
  height: number;
  color: string;
  /** The title as the node shows it; undefined where the card has no heading. */
  title?: string;
  line?: TitleLine;
  selected: boolean;
  opacity: number;
}

/** One cubic curve: start, two controls, end. */
export type Cubic = readonly [number, number, number, number, number, number, number, number];

export interface LightLane {
  curve: Cubic;
  /** A chevron at the output end, pointing back toward it. */
  start: boolean;
  /** A chevron at the input end. */
  end: boolean;
}

export interface LightWire {
  id: string;
  color: string;
  lanes: readonly LightLane[];
  /** Bounds of every lane's curve. */
  box: Box;
  /** The ports' types differ. */
  dashed: boolean;
  /** An end is marked for a pending cut. */
  cut: boolean;
  selected: boolean;
  /** A dragged dot hovers over the wire. */
  dropTarget: boolean;
  /** The output or input end is a dot: its chevron stops short of it. */
  startAtDot: boolean;
  endAtDot: boolean;
}

/** What a scene patched from the one before it replaced: old and new drawing of each changed card and wire. */
export interface ScenePatch {
  of: LightScene;
  cards: readonly (readonly [LightCard, LightCard])[];
  wires: readonly (readonly [LightWire, LightWire])[];
}

export interface LightScene {
  /** The view the scene was drawn for: x, y and zoom of the canvas transform. */
  transform: readonly [number, number, number];
  /** Drawn cards by node id, in drawing order. */
  cards: Map<string, LightCard>;
  /** Drawn wires in drawing order: a later wire lies over an earlier one. */
  wires: LightWire[];
  /** Set while the scene is the newest one patched from the scene before it. */
  patch?: ScenePatch;
}

/** The layer's bitmap, carrying the scene it shows. */
export interface LightLayerElement extends HTMLCanvasElement {
  scene?: LightScene;
}

export const LIGHT_LAYER_SELECTOR = 'canvas.light-layer';
