import { memo } from 'react';
import { Panel } from '@xyflow/react';
import { X } from 'lucide-react';
import { translate, useLanguage } from '../../i18n';
import { IconButton } from '../../ui';

/** Which side a pending click-connection needs next. */
export type PendingSide = 'outputs' | 'inputs';

/** The status line of a click-connection in progress, with its cancel button. */
export const ConnectHint = memo(function ConnectHint({ pick, onCancel }: { pick: PendingSide; onCancel(): void }) {
  useLanguage();
  return (
    <Panel position="bottom-center" className="connect-hint" role="status">
      <span>{pick === 'outputs' ? translate('选择一个输出端口') : translate('选择一个输入端口')}</span>
      <IconButton icon={X} label={translate('取消连线')} onClick={() => onCancel()} />
    </Panel>
  );
});
