import { memo, useEffect, useRef } from 'react';
import { Panel, useReactFlow, useStore, type ReactFlowState } from '@xyflow/react';
import { Crosshair, Focus, Minus, Plus } from 'lucide-react';
import { translate, useLanguage } from '../../i18n';
import { IconButton } from '../../ui';
import type { Viewport } from '../../model/records';
import { FIT_DURATION, ZOOM_DURATION, zoomPercent } from './options';

export interface ViewControlsProps {
  /** Every shown node fitted into the pane; nothing without nodes. */
  fitted(): Viewport | undefined;
  onCancelConnection(): void;
  canFocusSelection: boolean;
  onFocusSelection(): void;
}

const zoomOf = (state: ReactFlowState) => state.transform[2];

/** Zoom buttons, the zoom value, focus selection and fit all, at the bottom-left of the canvas. */
export const ViewControls = memo(function ViewControls({ fitted, onCancelConnection, canFocusSelection, onFocusSelection }: ViewControlsProps) {
  useLanguage();
  const flow = useReactFlow();
  const zoom = useStore(zoomOf);
  const cancel = useRef(onCancelConnection);
  useEffect(() => {
    cancel.current = onCancelConnection;
  });

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') cancel.current();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);

  // Fitted from the graph: zoomed out, the library holds only the cards in use.
  const fitAll = () => void flow.setViewport(fitted() ?? { x: 0, y: 0, zoom: 1 }, { duration: FIT_DURATION });

  return (
    <Panel position="bottom-left" className="view-controls" role="group" aria-label={translate('画布缩放')}>
      <IconButton icon={Minus} label={translate('缩小画布')} onClick={() => void flow.zoomOut({ duration: ZOOM_DURATION })} />
      <button
        type="button"
        className="zoom-value"
        // The name starts with the shown value, so speaking what is seen finds the button.
        aria-label={`${zoomPercent(zoom)} ${translate('重置为 100% 缩放')}`}
        title={translate('重置为 100% 缩放')}
        onClick={() => void flow.zoomTo(1, { duration: ZOOM_DURATION })}
      >
        {zoomPercent(zoom)}
      </button>
      <IconButton icon={Plus} label={translate('放大画布')} onClick={() => void flow.zoomIn({ duration: ZOOM_DURATION })} />
      <IconButton
        icon={Focus}
        label={translate('聚焦选中对象')}
        title={translate('聚焦选中对象 (F)')}
        aria-keyshortcuts="F"
        className="focus-selection"
        disabled={!canFocusSelection}
        onClick={() => onFocusSelection()}
      />
      <IconButton icon={Crosshair} label={translate('查看全部节点')} className="fit-view" onClick={fitAll} />
    </Panel>
  );
});
