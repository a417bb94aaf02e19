import { useEffect, useId, useMemo, useState, type FormEvent } from 'react';
import { RefreshCw } from 'lucide-react';
import {
  applyFilterForm,
  convertFormZone,
  effectiveTimeZone,
  EMPTY_FILTER_FORM,
  FEATURED_TIME_ZONES,
  fetchLoginHistory,
  INITIAL_QUERY,
  loadDisplayTimeZone,
  LOGIN_HISTORY_PAGE_SIZES,
  LOGIN_RESULT_LABELS,
  LOGIN_RESULTS,
  loginHistoryParams,
  otherTimeZones,
  storeDisplayTimeZone,
  type CloudSession,
  type LoginHistoryFilterForm,
  type LoginHistoryPage,
  type LoginHistoryPageSize,
  type LoginHistoryQuery,
  type LoginResult,
} from '../../cloud';
import { IconButton } from '../../ui';
import { createDateTimeFormat, translate, translateMessage, useLanguage } from '../../i18n';

/** The sign-in history: filters, pages that move back in time, and a chosen display zone. */
export function LoginHistoryView({ session }: { session: CloudSession }) {
  const language = useLanguage();
  const id = useId();
  const [query, setQuery] = useState<LoginHistoryQuery>(INITIAL_QUERY);
  const [page, setPage] = useState<LoginHistoryPage | null>(null);
  const [form, setForm] = useState<LoginHistoryFilterForm>(EMPTY_FILTER_FORM);
  const [serverZone, setServerZone] = useState<string>();
  const [displayZone, setDisplayZone] = useState(loadDisplayTimeZone);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [formError, setFormError] = useState<string | null>(null);
  const zone = effectiveTimeZone(displayZone, serverZone);
  const zoneKnown = serverZone !== undefined || displayZone !== '';
  const admin = session.user.role === 'admin';

  useEffect(() => {
    let live = true;
    setLoading(true);
    setLoadError(null);
    fetchLoginHistory(session, loginHistoryParams(query)).then(
      (next) => {
        if (!live) return;
        setServerZone(next.timeZone);
        setPage(next);
      },
      (error: unknown) => {
        if (!live) return;
        setPage(null);
        setLoadError(translateMessage(error instanceof Error ? error.message : String(error)));
      },
    ).finally(() => {
      if (live) setLoading(false);
    });
    return () => {
      live = false;
    };
  }, [session, query]);

  const changeQuery = (next: LoginHistoryQuery) => {
    setPage(null);
    setLoading(true);
    setQuery(next);
  };

  const edit = (patch: Partial<LoginHistoryFilterForm>) => {
    setFormError(null);
    setForm((current) => ({ ...current, ...patch }));
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const outcome = applyFilterForm(form, zone, query);
    if ('error' in outcome) {
      setFormError(outcome.error);
      return;
    }
    setFormError(null);
    setForm(outcome.form);
    changeQuery(outcome.query);
  };

  const reset = () => {
    setForm(EMPTY_FILTER_FORM);
    setFormError(null);
    changeQuery({ filters: {}, pageSize: query.pageSize, cursors: [null] });
  };

  const chooseZone = (choice: string) => {
    setForm((current) => convertFormZone(current, zone, effectiveTimeZone(choice, serverZone)));
    setFormError(null);
    setDisplayZone(choice);
    storeDisplayTimeZone(choice);
  };

  const timeFormat = useMemo(() => createDateTimeFormat(zone, { dateStyle: 'short', timeStyle: 'medium' }), [zone, language]);
  const nextBefore = page?.nextBefore ?? null;
  const entries = loading ? [] : (page?.entries ?? []);

  return (
    <section className="login-history" aria-labelledby={`${id}-title`} aria-busy={loading}>
      <div className="login-history-heading">
        <div>
          <h2 id={`${id}-title`}>{translate('登录日志')}</h2>
          {zoneKnown && (
            <small className="admin-status">{translate(displayZone ? '显示时间（{0}）' : '服务端时间（{0}）', zone)}</small>
          )}
        </div>
        <div className="login-history-view-controls">
          <label>
            <span>{translate('显示时区')}</span>
            <select value={displayZone} onChange={(event) => chooseZone(event.target.value)}>
              <option value="">{translate('使用服务端时区')}</option>
              {FEATURED_TIME_ZONES.map((name) => (
                <option key={name} value={name}>
                  {name}
                </option>
              ))}
              {otherTimeZones().length > 0 && (
                <optgroup label={translate('其他时区')}>
                  {otherTimeZones().map((name) => (
                    <option key={name} value={name}>
                      {name}
                    </option>
                  ))}
                </optgroup>
              )}
            </select>
          </label>
          <IconButton icon={RefreshCw} label={translate('刷新登录日志')} disabled={loading} onClick={() => changeQuery({ ...query, cursors: [null] })} />
        </div>
      </div>

      <form className="login-history-filters" aria-label={translate('筛选登录日志')} onSubmit={submit}>
        <label>
          <span>{translate('用户名')}</span>
          <input type="search" maxLength={128} value={form.username} onChange={(event) => edit({ username: event.target.value })} />
        </label>
        <label>
          <span>{translate('IP 地址')}</span>
          <input maxLength={45} spellCheck={false} value={form.ip} onChange={(event) => edit({ ip: event.target.value })} />
        </label>
        <label>
          <span>{translate('登录结果')}</span>
          <select value={form.result} onChange={(event) => edit({ result: event.target.value as LoginResult | '' })}>
            <option value="">{translate('全部结果')}</option>
            {LOGIN_RESULTS.map((result) => (
              <option key={result} value={result}>
                {translate(LOGIN_RESULT_LABELS[result])}
              </option>
            ))}
          </select>
        </label>
        <label>
          <span>{translate('开始时间')}</span>
          <input
            type="datetime-local"
            step={1}
            className="login-history-time-input"
            disabled={!zoneKnown}
            value={form.from.value}
            onChange={(event) => edit({ from: { value: event.target.value } })}
          />
        </label>
        <label>
          <span>{translate('结束时间')}</span>
          <input
            type="datetime-local"
            step={1}
            className="login-history-time-input"
            disabled={!zoneKnown}
            value={form.to.value}
            onChange={(event) => edit({ to: { value: event.target.value } })}
          />
        </label>
        <div className="login-history-filter-actions">
          <button type="submit" className="outline-button save-button" disabled={loading}>
            {translate('应用筛选')}
          </button>
          <button type="button" className="outline-button" disabled={loading} onClick={reset}>
            {translate('重置筛选')}
          </button>
        </div>
        {formError && (
          <p className="cloud-error" role="alert">
            {translate(formError)}
          </p>
        )}
      </form>

      <div className="login-history-pagination">
        <label>
          <span>{translate('每页条数')}</span>
          <select
            value={query.pageSize}
            disabled={loading}
            onChange={(event) => changeQuery({ filters: query.filters, pageSize: Number(event.target.value) as LoginHistoryPageSize, cursors: [null] })}
          >
            {LOGIN_HISTORY_PAGE_SIZES.map((size) => (
              <option key={size} value={size}>
                {size}
              </option>
            ))}
          </select>
        </label>
        <div className="login-history-page-controls">
          <button
            type="button"
            className="outline-button"
            disabled={loading || query.cursors.length < 2}
            onClick={() => changeQuery({ ...query, cursors: query.cursors.slice(0, -1) })}
          >
            {translate('上一页')}
          </button>
          <span aria-live="polite">{translate('第 {0} 页', query.cursors.length)}</span>
          <button
            type="button"
            className="outline-button"
            disabled={loading || nextBefore === null}
            onClick={() => nextBefore !== null && changeQuery({ ...query, cursors: [...query.cursors, nextBefore] })}
          >
            {translate('下一页')}
          </button>
        </div>
      </div>

      {loadError && (
        <p className="cloud-error" role="alert">
          {loadError}
        </p>
      )}
      {entries.length > 0 && (
        <div className="login-history-table" tabIndex={0} role="region" aria-label={translate('登录记录')}>
          <table>
            <thead>
              <tr>
                {admin && <th scope="col">{translate('用户名')}</th>}
                <th scope="col">{translate('登录时间')}</th>
                <th scope="col">{translate('IP 地址')}</th>
                <th scope="col">{translate('登录结果')}</th>
              </tr>
            </thead>
            <tbody>
              {entries.map((entry) => {
                const when = new Date(entry.occurredAt * 1000);
                return (
                  <tr key={entry.id}>
                    {admin && <td>{entry.username}</td>}
                    <td>
                      <time dateTime={when.toISOString()}>{timeFormat.format(when)}</time>
                    </td>
                    <td>
                      <code>{entry.ip}</code>
                    </td>
                    <td className={entry.result === 'success' ? 'login-result-success' : undefined}>{translate(LOGIN_RESULT_LABELS[entry.result])}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
      {!loading && !loadError && entries.length === 0 && <p className="admin-empty">{translate('暂无登录日志。')}</p>}
      {loading && <p className="admin-empty">{translate('正在读取登录日志…')}</p>}
    </section>
  );
}
