// What an image card shows, written on the shown element as `data-picture`, so
// the PNG export can wait for pictures still coming and replace any it cannot have.
export const PICTURE_STATE = {
  /** No picture chosen. */
  empty: 'empty',
  /** Being read or drawn. */
  loading: 'loading',
  /** A bitmap under an address. */
  shown: 'shown',
  /** Shown live in a frame: no pixels the page may copy. */
  live: 'live',
  failed: 'failed',
} as const;

export type PictureState = (typeof PICTURE_STATE)[keyof typeof PICTURE_STATE];

export const PICTURE_STATE_ATTRIBUTE = 'data-picture';
