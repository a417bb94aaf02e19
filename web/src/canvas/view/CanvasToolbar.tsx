import { memo, useEffect, useRef, type PointerEvent as ReactPointerEvent } from 'react';
import { Panel } from '@xyflow/react';
import {
  ArrowLeft,
  ArrowRight,
  BookOpen,
  Group,
  Hand,
  Maximize2,
  Minimize2,
  MousePointer2,
  PackagePlus,
  PanelRightClose,
  PanelRightOpen,
  Search,
  SlidersHorizontal,
  Trash2,
  type LucideIcon,
} from 'lucide-react';
import { translate, useLanguage } from '../../i18n';
import type { WireArrow } from '../../model/records';
import { IconButton } from '../../ui';
import { WireArrowMenu } from '../wires';
import { TOUCH_PANEL_DELAY, type CanvasTool } from './options';

export type DrawerPanel = 'library' | 'inspector';

/** The state the toolbar shows; the canvas view takes it as props and hands it on. */
export interface CanvasToolbarState {
  compact: boolean;
  focus: boolean;
  tool: CanvasTool;
  wireArrow: WireArrow;
  searchOpen: boolean;
  inspectorVisible: boolean;
  canUndo: boolean;
  canRedo: boolean;
  canPack: boolean;
  hasSelection: boolean;
}

/** The toolbar's requests; part of the canvas view's callbacks, passed through. */
export interface CanvasToolbarCallbacks {
  onOpenPanel(panel: DrawerPanel): void;
  onTool(tool: CanvasTool): void;
  onUndo(): void;
  onRedo(): void;
  onWireArrow(arrow: WireArrow): void;
  onAddGroup(): void;
  onPack(): void;
  onRemove(): void;
  onSearch(): void;
  onToggleInspector(): void;
  onFocus(): void;
}

export interface CanvasToolbarProps extends CanvasToolbarState, CanvasToolbarCallbacks {}

interface DrawerButtonProps {
  icon: LucideIcon;
  label: string;
  panel: DrawerPanel;
  onOpenPanel(panel: DrawerPanel): void;
}

/**
 * Opens a drawer. A touch released over it opens the drawer shortly after,
 * since a touch may never be followed by a click; a click that comes first
 * opens it at once, and the click that follows a timed opening is dropped.
 */
function DrawerButton({ icon, label, panel, onOpenPanel }: DrawerButtonProps) {
  const timer = useRef(0);
  const openedByTouch = useRef(false);
  useEffect(() => () => window.clearTimeout(timer.current), []);

  const onPointerUp = (event: ReactPointerEvent<HTMLButtonElement>) => {
    if (event.pointerType !== 'touch') return;
    const { left, right, top, bottom } = event.currentTarget.getBoundingClientRect();
    if (event.clientX < left || event.clientX > right || event.clientY < top || event.clientY > bottom) return;
    window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => {
      timer.current = 0;
      openedByTouch.current = true;
      onOpenPanel(panel);
    }, TOUCH_PANEL_DELAY);
  };
  const onClick = () => {
    if (openedByTouch.current) {
      openedByTouch.current = false;
      return;
    }
    window.clearTimeout(timer.current);
    timer.current = 0;
    onOpenPanel(panel);
  };
  return (
    <IconButton
      icon={icon}
      label={label}
      onPointerDown={() => {
        openedByTouch.current = false;
      }}
      onPointerUp={onPointerUp}
      onClick={onClick}
    />
  );
}

/** The tool bars at the top-left of the canvas. */
export const CanvasToolbar = memo(function CanvasToolbar(props: CanvasToolbarProps) {
  useLanguage();
  const { compact, focus, tool, inspectorVisible } = props;
  return (
    <Panel position="top-left" className="canvas-top-tools">
      <div className="canvas-toolbar" role="toolbar" aria-label={translate('画布工具')}>
        <div className="tool-cluster drawer-cluster">
          <DrawerButton icon={BookOpen} label={translate('打开节点库')} panel="library" onOpenPanel={props.onOpenPanel} />
          {!focus && <DrawerButton icon={SlidersHorizontal} label={translate('打开属性')} panel="inspector" onOpenPanel={props.onOpenPanel} />}
        </div>
        <div className="tool-cluster">
          <IconButton
            icon={MousePointer2}
            label={compact ? translate('点按多选') : translate('选择模式')}
            aria-pressed={tool === 'pointer'}
            onClick={() => props.onTool('pointer')}
          />
          <IconButton icon={Hand} label={translate('平移模式')} aria-pressed={tool === 'hand'} onClick={() => props.onTool('hand')} />
        </div>
        <div className="tool-cluster">
          <IconButton
            icon={ArrowLeft}
            label={translate('撤销')}
            title={translate('撤销 (Ctrl+Z)')}
            aria-keyshortcuts="Control+Z"
            disabled={!props.canUndo}
            onClick={() => props.onUndo()}
          />
          <IconButton
            icon={ArrowRight}
            label={translate('重做')}
            title={translate('重做 (Ctrl+Y)')}
            aria-keyshortcuts="Control+Y"
            disabled={!props.canRedo}
            onClick={() => props.onRedo()}
          />
        </div>
        <div className="tool-cluster">
          <WireArrowMenu value={props.wireArrow} onChange={props.onWireArrow} />
        </div>
        <div className="tool-cluster">
          <IconButton
            icon={Group}
            label={translate('创建分组')}
            title={translate('创建分组 (Ctrl+G)')}
            aria-keyshortcuts="Control+G"
            className="group-tool"
            onClick={() => props.onAddGroup()}
          >
            <span className="tool-text">{translate('分组')}</span>
          </IconButton>
          <IconButton
            icon={PackagePlus}
            label={translate('打包为节点')}
            title={translate('打包为节点 (Ctrl+P)')}
            aria-keyshortcuts="Control+P"
            className="pack-tool"
            disabled={!props.canPack}
            onClick={() => props.onPack()}
          >
            <span className="tool-text">{translate('打包')}</span>
          </IconButton>
          <IconButton icon={Trash2} label={translate('删除所选对象')} disabled={!props.hasSelection} onClick={() => props.onRemove()} />
        </div>
      </div>
      <div className="focus-tools" role="group">
        <IconButton
          icon={Search}
          label={translate('搜索画布节点')}
          title={translate('搜索画布节点 (Ctrl+F)')}
          aria-expanded={props.searchOpen}
          onClick={() => props.onSearch()}
        />
        {(!compact || focus) && (
          <IconButton
            icon={inspectorVisible ? PanelRightClose : PanelRightOpen}
            label={inspectorVisible ? translate('隐藏属性面板') : translate('显示属性面板')}
            aria-expanded={inspectorVisible}
            onClick={() => props.onToggleInspector()}
          />
        )}
        <IconButton
          icon={focus ? Minimize2 : Maximize2}
          label={focus ? translate('退出全屏') : translate('全屏')}
          aria-pressed={focus}
          onClick={() => props.onFocus()}
        />
      </div>
    </Panel>
  );
});
