import type { CSSProperties } from 'react';

/**
 * Inline style that hands a node, port-type or wire colour to the stylesheet.
 * Colours never go anywhere else inline: the stylesheet mixes backgrounds,
 * borders and text from `--accent`.
 */
export function accentStyle(color: string): CSSProperties {
  return { '--accent': color } as CSSProperties;
}
