import { memo } from 'react';
import { translate } from '../../i18n';
import type { SearchMatch, SearchNodeChip } from '../../editing/search';
import { accentStyle } from '../../ui';
import { matchSnippet } from './searchView';

function NodeChip({ chip, current = false }: { chip?: SearchNodeChip; current?: boolean }) {
  if (!chip) {
    return (
      <span className="search-node search-node-empty" role="img" aria-label={translate('无相邻节点')}>
        —
      </span>
    );
  }
  return (
    <span className={current ? 'search-node search-node-current' : 'search-node'} style={accentStyle(chip.color)} title={chip.title}>
      {chip.title}
    </span>
  );
}

const Arrow = () => (
  <span className="search-path-arrow" aria-hidden="true">
    →
  </span>
);

export interface SearchResultProps {
  match: SearchMatch;
  onChoose(match: SearchMatch): void;
}

/** One suggested match: the snippet, the node between its neighbours, and the canvas it is on. */
export const SearchResult = memo(function SearchResult({ match, onChoose }: SearchResultProps) {
  const snippet = matchSnippet(match.text, match.offset, match.length);
  return (
    <button type="button" className="search-result" onClick={() => onChoose(match)}>
      <span className="search-result-text" title={match.text}>
        {snippet.leading && '…'}
        {snippet.before}
        <mark>{snippet.match}</mark>
        {snippet.after}
        {snippet.trailing && '…'}
      </span>
      <span className="search-result-path">
        <NodeChip chip={match.previous} />
        <Arrow />
        <NodeChip chip={match.node} current />
        <Arrow />
        <NodeChip chip={match.next} />
      </span>
      <span className="search-result-canvas" title={match.canvasTitle}>
        {match.canvasTitle}
      </span>
    </button>
  );
});
