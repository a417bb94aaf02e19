import { useState } from 'react';
import { translate, useLanguage } from '../../i18n';
import type { Graph, GraphNode, Wire } from '../../model/records';
import { createGraphCounter, joinNames, selectionNames, selectionSummary, selectionTruncated } from './statusText';
import './statusBar.css';

export interface StatusBarProps {
  /** The active graph. */
  graph: Graph;
  selected: readonly GraphNode[];
  selectedEdges: readonly Wire[];
}

export function StatusBar({ graph, selected, selectedEdges }: StatusBarProps) {
  const language = useLanguage();
  const [count] = useState(createGraphCounter);
  const { tasks, wires } = count(graph);
  const names = joinNames(selectionNames(graph.nodes, selected, selectedEdges), language);
  return (
    <footer className="status-bar">
      <span className="graph-status">
        <span className="status-marker" aria-hidden="true" />
        <span>{translate('{0} 个节点', tasks)}</span>
        <b className="status-separator">·</b>
        <span>{translate('{0} 条连线', wires)}</span>
      </span>
      <span className="selection-status" role="status">
        {names && (
          <span className="selection-status-names" title={names}>
            {names}
          </span>
        )}
        {selectionTruncated(selected, selectedEdges) && <span className="selection-status-more">...</span>}
        <span className="selection-status-summary">{translate('已选择 {0}', selectionSummary(selected, selectedEdges))}</span>
      </span>
    </footer>
  );
}
