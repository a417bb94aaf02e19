import type { CloudUser } from '../../cloud';
import { exactBytes, formatStorageBytes, storageFigures } from '../../cloud';
import { translate, useLanguage } from '../../i18n';

/** Used, remaining and limit of an account's cloud storage. */
export function StorageUsage({ user }: { user: Pick<CloudUser, 'usedStorageBytes' | 'maxStorageBytes'> }) {
  useLanguage();
  const figures = storageFigures(user);
  if (!figures) {
    return (
      <div className="storage-usage storage-usage-unavailable">
        <span>{translate('容量数据暂不可用')}</span>
        <small>{translate('上限 {0}', formatStorageBytes(user.maxStorageBytes))}</small>
      </div>
    );
  }
  const { used, limit, remaining, bar } = figures;
  const usedText = translate('已用 {0}', formatStorageBytes(used));
  const remainingText = translate('剩余 {0}', formatStorageBytes(remaining));
  return (
    <div className="storage-usage">
      <div className="storage-usage-text">
        <b title={exactBytes(used)}>{usedText}</b>
        {limit !== null && (
          <>
            {' / '}
            <span title={exactBytes(limit)}>{formatStorageBytes(limit)}</span>
          </>
        )}
        <span className="storage-usage-remaining" title={remaining === null ? undefined : exactBytes(remaining)}>
          {remainingText}
        </span>
      </div>
      {bar ? (
        <div
          className="storage-usage-bar"
          role="progressbar"
          aria-label={translate('云端项目容量')}
          aria-valuemin={0}
          aria-valuemax={bar.max}
          aria-valuenow={bar.value}
          aria-valuetext={`${usedText} · ${remainingText}`}
        >
          <span style={{ width: `${(bar.value / bar.max) * 100}%` }} />
        </div>
      ) : (
        <span className="storage-usage-unlimited" />
      )}
    </div>
  );
}
