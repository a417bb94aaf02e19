import { memo, useEffect, useRef, useState, type MouseEvent, type PointerEvent as ReactPointerEvent } from 'react';
import { FolderOpen, Layers2, Plus, Workflow, X } from 'lucide-react';
import { translate, useLanguage } from '../../i18n';
import { locationKey, type CanvasLocation } from '../../editing/locations';
import { IconButton, InlineEditor, usePopupMenu } from '../../ui';
import { sameRecord } from '../../ui/sameRecord';
import { sameTabList, type CanvasTab } from '../../editing/canvasTabs';
import { isHoverEntry, tabStripShown } from './tabStrip';
import './tabs.css';

export interface CanvasTabBarProps {
  /** Open tabs, in tab order. */
  tabs: readonly CanvasTab[];
  /** Closed tabs, in tab order. */
  closedTabs: readonly CanvasTab[];
  /** Key of the active location, or null when no canvas is open. */
  activeKey: string | null;
  fullscreen: boolean;
  /** The tab menu is open. */
  contextMenuOpen: boolean;
  onSelect(location: CanvasLocation): void;
  onClose(location: CanvasLocation): void;
  onReopen(location: CanvasLocation): void;
  onCreate(): void;
  onRename(location: CanvasLocation, title: string): void;
  onContextMenu(location: CanvasLocation, event: MouseEvent<HTMLElement>): void;
}

function TabIcon({ location }: { location: CanvasLocation }) {
  const Icon = location.path.length > 0 ? Layers2 : Workflow;
  return <Icon className="graph-tab-icon" size={15} aria-hidden="true" />;
}

// The tab lists are listed afresh with every change of the project; the bar is
// drawn again only when a tab, a title or a setting changed.
function sameTabBarProps(a: CanvasTabBarProps, b: CanvasTabBarProps): boolean {
  const { tabs, closedTabs, ...rest } = a;
  const { tabs: nextTabs, closedTabs: nextClosed, ...nextRest } = b;
  return sameTabList(tabs, nextTabs) && sameTabList(closedTabs, nextClosed) && sameRecord(rest, nextRest);
}

export const CanvasTabBar = memo(function CanvasTabBar({
  tabs,
  closedTabs,
  activeKey,
  fullscreen,
  contextMenuOpen,
  onSelect,
  onClose,
  onReopen,
  onCreate,
  onRename,
  onContextMenu,
}: CanvasTabBarProps) {
  useLanguage();
  const areaRef = useRef<HTMLDivElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const [editingKey, setEditingKey] = useState<string | null>(null);
  const [hover, setHover] = useState(false);
  const [revealed, setRevealed] = useState(false);
  const popup = usePopupMenu(closedTabs.length === 0);

  const active = tabs.find((tab) => locationKey(tab.location) === activeKey);
  // A tab that went away while being renamed ends the renaming.
  const editing = editingKey !== null && tabs.some((tab) => locationKey(tab.location) === editingKey);
  const shown = tabStripShown({ fullscreen, hover, revealed, editing, popupOpen: popup.shown, menuOpen: contextMenuOpen });

  useEffect(() => {
    if (!fullscreen) {
      setHover(false);
      setRevealed(false);
    }
  }, [fullscreen]);

  // In full screen a press outside the tab area hides the strip again.
  useEffect(() => {
    if (!fullscreen) return;
    const handle = (event: PointerEvent) => {
      if (event.target instanceof Node && areaRef.current?.contains(event.target)) return;
      setHover(false);
      setRevealed(false);
    };
    window.addEventListener('pointerdown', handle, true);
    return () => window.removeEventListener('pointerdown', handle, true);
  }, [fullscreen]);

  useEffect(() => {
    if (!shown || activeKey === null) return;
    const item = listRef.current?.querySelector<HTMLElement>('.graph-tab-item.tab-active');
    item?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
  }, [activeKey, shown]);

  const startRenaming = (location: CanvasLocation) => setEditingKey(locationKey(location));

  const closeTab = (location: CanvasLocation) => {
    if (editingKey === locationKey(location)) setEditingKey(null);
    onClose(location);
  };

  const handlePointerEnter = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (isHoverEntry(event.pointerType, event.buttons)) setHover(true);
  };

  const renderTab = (tab: CanvasTab) => {
    const key = locationKey(tab.location);
    const isActive = key === activeKey;
    return (
      <div key={key} className={isActive ? 'graph-tab-item tab-active' : 'graph-tab-item'}>
        {editing && editingKey === key ? (
          <span className="graph-tab graph-tab-editing">
            <TabIcon location={tab.location} />
            <InlineEditor
              value={tab.title}
              label={translate('重命名画布')}
              className="canvas-name-input"
              onCommit={(text) => onRename(tab.location, text)}
              onClose={() => setEditingKey(null)}
            />
          </span>
        ) : (
          <button
            type="button"
            role="tab"
            aria-selected={isActive}
            className="graph-tab"
            title={tab.title}
            aria-keyshortcuts="Delete"
            onClick={() => onSelect(tab.location)}
            onDoubleClick={() => startRenaming(tab.location)}
            onContextMenu={(event) => onContextMenu(tab.location, event)}
            onKeyDown={(event) => {
              // The tab's own close key; the editor's Delete (remove the selection) must not see it.
              if (event.key !== 'Delete' || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
              event.preventDefault();
              event.stopPropagation();
              closeTab(tab.location);
            }}
          >
            <TabIcon location={tab.location} />
            <span className="graph-tab-title">{tab.title}</span>
          </button>
        )}
        {/* A tab list holds tabs only, so the close button is the pointer's shortcut:
            the keyboard closes a tab with Delete, or from its menu (the context menu key). */}
        <IconButton
          icon={X}
          label={translate('关闭标签页：') + tab.title}
          className="graph-tab-close"
          tabIndex={-1}
          aria-hidden="true"
          onClick={() => closeTab(tab.location)}
        />
      </div>
    );
  };

  return (
    <div
      ref={areaRef}
      className="graph-tab-area"
      onPointerEnter={handlePointerEnter}
      onPointerLeave={() => setHover(false)}
      onBlur={(event) => {
        const next = event.relatedTarget;
        if (!(next instanceof Node) || !event.currentTarget.contains(next)) setRevealed(false);
      }}
    >
      {fullscreen && (
        <button
          type="button"
          className="graph-tab-reveal"
          aria-label={translate('画布标签页')}
          aria-expanded={shown}
          onClick={() => setRevealed((value) => !value)}
        >
          <span className="graph-tab-reveal-bar" aria-hidden="true" />
        </button>
      )}
      <div className="graph-tab-strip" hidden={!shown}>
        <div
          ref={listRef}
          className="graph-tabs"
          role="tablist"
          aria-label={translate('画布标签页')}
          onDoubleClick={(event) => {
            if (event.target === event.currentTarget) onCreate();
          }}
        >
          {tabs.map(renderTab)}
        </div>
        <IconButton
          icon={Plus}
          label={translate('新建画布')}
          title={translate('新建画布（也可双击标签栏）')}
          className="new-canvas"
          onClick={(event) => {
            // The second click of a double click must not add another canvas.
            if (event.detail < 2) onCreate();
          }}
        />
        <div className="reopen-canvas" {...popup.anchorProps}>
          <button
            type="button"
            className="reopen-canvas-button"
            // The name starts with the title it shows, so speaking what is seen finds the button.
            aria-label={active ? `${active.title} ${translate('打开已关闭的画布')}` : translate('打开已关闭的画布')}
            title={translate('打开已关闭的画布')}
            aria-disabled={closedTabs.length === 0 || undefined}
            {...popup.triggerProps}
            onDoubleClick={() => {
              popup.dismiss();
              if (active) startRenaming(active.location);
            }}
            onContextMenu={(event) => {
              popup.dismiss();
              if (active) onContextMenu(active.location, event);
              else event.preventDefault();
            }}
          >
            <FolderOpen size={15} aria-hidden="true" />
            {active && <span className="reopen-canvas-title">{active.title}</span>}
          </button>
          {popup.shown && (
            <div className="popup-menu reopen-canvas-menu" aria-label={translate('打开已关闭的画布')} {...popup.menuProps}>
              {closedTabs.map((tab) => (
                <button
                  key={locationKey(tab.location)}
                  type="button"
                  role="menuitem"
                  tabIndex={-1}
                  onClick={() => {
                    popup.dismiss();
                    onReopen(tab.location);
                  }}
                >
                  <TabIcon location={tab.location} />
                  <span className="context-item-label">{tab.title}</span>
                </button>
              ))}
            </div>
          )}
        </div>
      </div>
    </div>
  );
}, sameTabBarProps);
