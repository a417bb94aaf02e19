import type { Port, TaskNode, WireArrow } from '../../model/records';
import { nodeTitle } from '../../model/factories';
import { ARROW_SYMBOLS } from './arrowStyles';

export interface WireLabelEnds {
  source: Pick<TaskNode, 'data'>;
  target: Pick<TaskNode, 'data'>;
  output: Pick<Port, 'name'>;
  input: Pick<Port, 'name'>;
}

/** "output → input", falling back to the node titles for unnamed ports. */
export function wireLabel(ends: WireLabelEnds, arrow: WireArrow): string {
  const from = ends.output.name || nodeTitle(ends.source.data);
  const to = ends.input.name || nodeTitle(ends.target.data);
  return `${from} ${ARROW_SYMBOLS[arrow] ?? ARROW_SYMBOLS.forward} ${to}`;
}
