// Texts and names the project actions show or hand on.
import { translate } from '../../i18n';
import { removedEdgesMessage } from '../dialogs';

/**
 * The notification after an opening: the label alone, or what the template
 * replacement did (removedEdges present, even 0), followed by the dropped
 * surplus input wires when there were any.
 */
export function openedMessage(label: string, removedEdges?: number, removedInputEdges = 0): string {
  let text: string;
  if (removedEdges === undefined) text = translate(label);
  else if (removedEdges > 0) text = translate('已替换预定义节点，移除了 {0} 条无法保留的连线。', removedEdges);
  else text = translate('已用节点库定义替换预定义节点');
  return removedInputEdges > 0 ? `${text} ${removedEdgesMessage(removedInputEdges)}` : text;
}

/** The exported image's name: project name and canvas title, empty parts left out. */
export function exportImageName(projectName: string, canvasTitle: string | undefined): string {
  return [projectName, canvasTitle ?? ''].filter((part) => part !== '').join(' - ');
}
