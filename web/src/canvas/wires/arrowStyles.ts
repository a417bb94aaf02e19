import type { WireArrow } from '../../model/records';

/** One lane step, in drawn pixels; the two parallel lanes are two steps apart. */
export const LANE_OFFSET = 5.5;

export interface ArrowLane {
  /** Marker at the output end, pointing back toward the source. */
  start?: boolean;
  /** Marker at the input end. */
  end?: boolean;
  /** In units of `LANE_OFFSET`. */
  offset: number;
}

export interface ArrowStyle {
  /** Interface text, translated where drawn. */
  label: string;
  lanes: readonly ArrowLane[];
}

export const ARROW_STYLES: Readonly<Record<WireArrow, ArrowStyle>> = Object.freeze({
  none: { label: '无箭头', lanes: [{ offset: 0 }] },
  forward: { label: '正向单箭头', lanes: [{ end: true, offset: 0 }] },
  reverse: { label: '反向单箭头', lanes: [{ start: true, offset: 0 }] },
  both: { label: '单线双向', lanes: [{ start: true, end: true, offset: 0 }] },
  parallel: {
    label: '平行双向',
    lanes: [
      { end: true, offset: -1 },
      { start: true, offset: 1 },
    ],
  },
});

export const ARROW_SYMBOLS: Readonly<Record<WireArrow, string>> = Object.freeze({
  none: '-',
  forward: '→',
  reverse: '←',
  both: '↔',
  parallel: '⇌',
});

/** A stored arrow outside the vocabulary draws as the default style rather than nothing. */
export function arrowStyle(arrow: WireArrow): ArrowStyle {
  return ARROW_STYLES[arrow] ?? ARROW_STYLES.forward;
}
