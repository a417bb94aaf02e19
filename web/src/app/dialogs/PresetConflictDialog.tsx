import { useRef } from 'react';
import { translate, useLanguage } from '../../i18n';
import { DialogShell } from './DialogShell';
import { presetConflictRows, type PresetConflict, type PresetConflictChoice } from './presetConflicts';

export interface PresetConflictDialogProps {
  conflicts: readonly PresetConflict[];
  onChoose(choice: PresetConflictChoice): void;
}

export function PresetConflictDialog({ conflicts, onChoose }: PresetConflictDialogProps) {
  useLanguage();
  const cancelRef = useRef<HTMLButtonElement>(null);
  return (
    <DialogShell
      title={translate('预定义节点冲突')}
      className="template-conflicts-dialog"
      onClose={() => onChoose(null)}
      initialFocus={cancelRef}
    >
      <p>{translate('以下节点在项目文件和当前节点库中的定义不同。')}</p>
      <ul className="template-conflict-list">
        {presetConflictRows(conflicts).map((row) => (
          <li key={row.key}>
            <strong>{row.title}</strong>
            {row.libraryTitle !== undefined && <small>{translate('节点库中的名称：{0}', row.libraryTitle)}</small>}
          </li>
        ))}
      </ul>
      <p>{translate('使用节点库定义会替换对应的节点及其内部画布，并保留能匹配端口的连线。')}</p>
      <div className="dialog-actions">
        <button type="button" ref={cancelRef} onClick={() => onChoose(null)}>
          {translate('取消')}
        </button>
        <button type="button" onClick={() => onChoose('project')}>
          {translate('保留项目定义')}
        </button>
        <button type="button" className="primary" onClick={() => onChoose('local')}>
          {translate('使用节点库定义替换')}
        </button>
      </div>
    </DialogShell>
  );
}
