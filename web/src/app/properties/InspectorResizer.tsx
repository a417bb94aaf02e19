import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { translate, useLanguage } from '../../i18n';
import { INSPECTOR_KEY_STEP, clampInspectorWidth, maxInspectorWidth, minInspectorWidth } from './inspectorWidth';

export interface InspectorResizerProps {
  /** Element id of the properties panel. */
  panelId: string;
}

interface Measurement {
  width: number;
  workspaceWidth: number;
}

interface Drag {
  pointerId: number;
  startX: number;
  startWidth: number;
}

function elements(panelId: string): { panel: HTMLElement; workspace: HTMLElement } | undefined {
  const panel = document.getElementById(panelId);
  const workspace = panel?.closest<HTMLElement>('.workspace') ?? panel?.parentElement;
  return panel && workspace ? { panel, workspace } : undefined;
}

/**
 * The drag handle on the column's edge. The width lives only in the workspace's
 * `--preferred-inspector-width`, so it is forgotten on every start.
 */
export function InspectorResizer({ panelId }: InspectorResizerProps) {
  useLanguage();
  const [measurement, setMeasurement] = useState<Measurement | null>(null);
  const drag = useRef<Drag | null>(null);

  useEffect(() => {
    const found = elements(panelId);
    if (!found) return;
    const measure = () =>
      setMeasurement({ width: found.panel.getBoundingClientRect().width, workspaceWidth: found.workspace.clientWidth });
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(found.panel);
    observer.observe(found.workspace);
    return () => observer.disconnect();
  }, [panelId]);

  const setWidth = (requested: number) => {
    const found = elements(panelId);
    if (!found) return;
    const workspaceWidth = found.workspace.clientWidth;
    const width = clampInspectorWidth(requested, workspaceWidth);
    found.workspace.style.setProperty('--preferred-inspector-width', `${width}px`);
    setMeasurement({ width, workspaceWidth });
  };

  const handlePointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0 || !measurement || drag.current) return;
    event.preventDefault();
    event.currentTarget.focus();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    drag.current = { pointerId: event.pointerId, startX: event.clientX, startWidth: measurement.width };
  };

  const handlePointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    // The column sits at the right, so moving left widens it.
    setWidth(current.startWidth + current.startX - event.clientX);
  };

  const handleKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (!measurement || (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight')) return;
    event.preventDefault();
    event.stopPropagation();
    setWidth(measurement.width + (event.key === 'ArrowLeft' ? INSPECTOR_KEY_STEP : -INSPECTOR_KEY_STEP));
  };

  const label = translate('调整属性面板宽度');
  return (
    <div
      className="inspector-resize"
      role="separator"
      aria-orientation="vertical"
      aria-label={label}
      aria-controls={panelId}
      title={label}
      tabIndex={0}
      aria-valuemin={minInspectorWidth}
      aria-valuemax={measurement ? Math.max(minInspectorWidth, maxInspectorWidth(measurement.workspaceWidth)) : undefined}
      aria-valuenow={measurement ? Math.round(measurement.width) : undefined}
      onPointerDown={handlePointerDown}
      onPointerMove={handlePointerMove}
      onLostPointerCapture={() => {
        drag.current = null;
      }}
      onKeyDown={handleKeyDown}
    />
  );
}
