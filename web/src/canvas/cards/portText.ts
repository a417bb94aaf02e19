// Accessible names and tooltips of port sockets and port rows.
import { currentLanguage, translate } from '../../i18n';
import type { Port } from '../../model/records';

export type PortSide = 'inputs' | 'outputs';

export function portName(port: Pick<Port, 'name'>): string {
  return port.name || translate('未命名端口');
}

/** "Input: name (type)", or "Dot input (type)" for the fixed ports of dots and comments. */
export function socketName(port: Pick<Port, 'name' | 'type'>, side: PortSide, prefix?: string): string {
  const name =
    prefix !== undefined
      ? translate(side === 'inputs' ? '{0}输入' : '{0}输出', prefix)
      : translate(side === 'inputs' ? '输入：{0}' : '输出：{0}', portName(port));
  return translate('{0}（{1}）', name, port.type);
}

export function socketTitle(port: Pick<Port, 'name' | 'type'>, side: PortSide, prefix?: string): string {
  return `${socketName(port, side, prefix)} · ${port.type}`;
}

/**
 * Accessible name of a port's name button. The Chinese parts read as one
 * phrase; the English ones are separate words and need spaces between them.
 */
export function portLabelName(port: Pick<Port, 'name'>, side: PortSide): string {
  const parts = [translate('调整'), translate(side === 'inputs' ? '输入端口' : '输出端口'), translate('顺序：') + portName(port)];
  return parts.join(currentLanguage() === 'en' ? ' ' : '');
}

export function portLabelTitle(port: Pick<Port, 'name' | 'type'>, columnSize: number): string {
  const reorder = columnSize >= 2 ? translate(' · 拖动排序') : '';
  return `${portName(port)} · ${port.type}${translate(' · 双击改名')}${reorder}`;
}
