import { useSyncExternalStore } from 'react';
import { X } from 'lucide-react';
import { IconButton } from '../../ui';
import { translate, useLanguage } from '../../i18n';
import { isTelemetryEnabled, setTelemetryEnabled, subscribeTelemetryEnabled } from '../../telemetry/startup';
import { useModalDialog } from './useModalDialog';
import './dialogs.css';

export interface SettingsDialogProps {
  onClose(): void;
}

/** The settings: the optional telemetry switch and what it covers. */
export function SettingsDialog({ onClose }: SettingsDialogProps) {
  useLanguage();
  const modal = useModalDialog(onClose);
  const enabled = useSyncExternalStore(subscribeTelemetryEnabled, isTelemetryEnabled);
  return (
    <dialog className="replace-dialog project-dialog" aria-labelledby="settings-title" {...modal}>
      <div className="dialog-content">
        <div className="shortcuts-heading">
          <h2 id="settings-title">{translate('设置')}</h2>
          <IconButton icon={X} label={translate('关闭设置')} onClick={onClose} />
        </div>
        <label className="telemetry-setting">
          <input type="checkbox" checked={enabled} onChange={(event) => void setTelemetryEnabled(event.currentTarget.checked)} />
          <span>{translate('发送可选使用统计（Telemetry）')}</span>
        </label>
        <p>{translate('可选统计包含运行环境、功能使用次数、性能和项目规模。取消勾选后停止这些采集，并清除待上传的可选数据。')}</p>
        <p>
          {translate('基础活跃和错误诊断始终开启：发送随机安装 ID、会话、版本、时间和错误码，不关联登录账号，不包含项目内容、文件路径或账号凭据。')}
        </p>
      </div>
    </dialog>
  );
}
