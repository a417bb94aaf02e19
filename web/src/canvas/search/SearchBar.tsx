import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type FocusEvent, type FormEvent, type RefObject } from 'react';
import { ChevronLeft, ChevronRight, Search, X } from 'lucide-react';
import { translate, useLanguage } from '../../i18n';
import type { ProjectDocument } from '../../model/records';
import { SEARCH_SCOPE_LABELS, SEARCH_SCOPES, searchNodes, type SearchMatch, type SearchScope } from '../../editing/search';
import { IconButton } from '../../ui';
import { SearchResult } from './SearchResult';
import { f3Direction, stepIndex, visibleSuggestions } from './searchView';
import { useKeyboardLift } from './useKeyboardLift';
import './search.css';

export interface SearchBarProps {
  project: ProjectDocument;
  /** The text field, so the editor can focus it. */
  inputRef: RefObject<HTMLInputElement | null>;
  /** The editor is busy: F3 is ignored. */
  blocked: boolean;
  onJump(match: SearchMatch, scope: SearchScope): void;
  onClose(): void;
}

/** The floating search form over the canvas. */
export function SearchBar({ project, inputRef, blocked, onJump, onClose }: SearchBarProps) {
  useLanguage();
  const formRef = useRef<HTMLFormElement>(null);
  const [query, setQuery] = useState('');
  const [scope, setScope] = useState<SearchScope>('name');
  const [open, setOpen] = useState(false);
  const [currentKey, setCurrentKey] = useState<string | undefined>(undefined);
  const matches = useMemo(() => searchNodes(project, scope, query), [project, scope, query]);
  const currentIndex = currentKey === undefined ? -1 : matches.findIndex((match) => match.key === currentKey);
  const current = currentIndex >= 0 ? matches[currentIndex] : undefined;

  const jump = useCallback(
    (match: SearchMatch) => {
      setCurrentKey(match.key);
      setOpen(false);
      onJump(match, scope);
    },
    [onJump, scope],
  );

  const step = (direction: 1 | -1) => {
    const index = stepIndex(currentIndex, matches.length, direction);
    if (index >= 0) jump(matches[index]);
  };

  // The window listener always sees this render's matches and state.
  const stepRef = useRef(step);
  const blockedRef = useRef(blocked);
  useLayoutEffect(() => {
    stepRef.current = step;
    blockedRef.current = blocked;
  });

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const direction = f3Direction(event, blockedRef.current);
      if (direction === undefined) return;
      event.preventDefault();
      stepRef.current(direction);
    };
    window.addEventListener('keydown', onKeyDown, true);
    return () => window.removeEventListener('keydown', onKeyDown, true);
  }, []);

  useEffect(() => {
    inputRef.current?.focus({ preventScroll: true });
  }, [inputRef]);

  useKeyboardLift(formRef);

  const choose = useCallback(
    (match: SearchMatch) => {
      inputRef.current?.focus({ preventScroll: true });
      jump(match);
    },
    [inputRef, jump],
  );

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (matches.length > 0) jump(matches[0]);
  };

  const onBlur = (event: FocusEvent<HTMLFormElement>) => {
    const next = event.relatedTarget;
    if (!(next instanceof Node) || !event.currentTarget.contains(next)) setOpen(false);
  };

  const { shown, more } = visibleSuggestions(matches);
  const listed = open && query.trim() !== '';
  const count = matches.length;

  return (
    <form ref={formRef} className="canvas-search" role="search" aria-label={translate('画布节点搜索')} onSubmit={submit} onBlur={onBlur}>
      {listed && (
        <div className="search-suggestions" role="group" aria-label={translate('匹配建议')}>
          {count === 0 && <p className="search-summary">{translate('未找到匹配')}</p>}
          {shown.map((match) => (
            <SearchResult key={match.key} match={match} onChoose={choose} />
          ))}
          {more > 0 && <p className="search-summary">{`... ${translate('还有 {0} 个匹配', more)}`}</p>}
        </div>
      )}
      <div className="search-bar-row">
        <label className="search-field">
          <Search size={15} aria-hidden="true" />
          <input
            ref={inputRef}
            type="search"
            value={query}
            aria-label={translate('搜索画布节点')}
            placeholder={translate('查找…')}
            onChange={(event) => {
              setQuery(event.target.value);
              setCurrentKey(undefined);
              setOpen(true);
            }}
          />
        </label>
        <select
          className="search-scope"
          value={scope}
          aria-label={translate('搜索范围')}
          onChange={(event) => {
            setScope(event.target.value as SearchScope);
            setCurrentKey(undefined);
            setOpen(true);
          }}
        >
          {SEARCH_SCOPES.map((value) => (
            <option key={value} value={value}>
              {translate(SEARCH_SCOPE_LABELS[value])}
            </option>
          ))}
        </select>
        <span className="search-count" role="status">
          {scope === 'attribute' ? translate('{0} 个属性', count) : translate('{0} 个节点', count)}
        </span>
        <span className="search-position" title={current?.text}>
          {`${currentIndex + 1}/${count}`}
        </span>
        <span className="search-buttons">
          <IconButton
            icon={ChevronLeft}
            label={translate('上一个匹配')}
            title={translate('上一个匹配 (Shift+F3)')}
            aria-keyshortcuts="Shift+F3"
            disabled={count === 0}
            onClick={() => step(-1)}
          />
          <IconButton
            icon={ChevronRight}
            label={translate('下一个匹配')}
            title={translate('下一个匹配 (F3)')}
            aria-keyshortcuts="F3"
            disabled={count === 0}
            onClick={() => step(1)}
          />
          <IconButton icon={X} label={translate('关闭搜索')} title={translate('关闭搜索 (Esc)')} onClick={onClose} />
        </span>
      </div>
    </form>
  );
}
