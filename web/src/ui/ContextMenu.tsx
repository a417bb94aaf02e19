import { useEffect, useId, useLayoutEffect, useRef, useState, type KeyboardEvent, type PointerEvent as ReactPointerEvent } from 'react';
import { createPortal } from 'react-dom';
import { ChevronRight } from 'lucide-react';
import { translate, useLanguage } from '../i18n';
import {
  hasChildren,
  itemKey,
  loadChildren,
  menuLevels,
  type ContextMenuItem,
  type MenuLevel,
  type MenuPathEntry,
} from './contextMenuModel';
import { enabledButtons, isMenuMoveKey, moveMenuFocus } from './menuFocus';
import { focusQuietly, isPointAnchor, placeMenu, submenuPlacement, type MenuAnchor } from './placement';
import './widgets.css';

export interface ContextMenuProps {
  id?: string;
  anchor: MenuAnchor;
  /** Name of the root level. */
  label: string;
  items: ContextMenuItem[];
  /** The menu wants to disappear; the caller stops rendering it. */
  onClose: () => void;
}

type Path = MenuPathEntry<HTMLElement>[];

interface OpenPath {
  anchor: MenuAnchor;
  path: Path;
}

const NO_PATH: Path = [];

function stopReactPropagation(event: { stopPropagation(): void }): void {
  event.stopPropagation();
}

export function ContextMenu({ id, anchor, label, items, onClose }: ContextMenuProps) {
  useLanguage();
  const generatedId = useId();
  const rootId = id ?? `context-menu${generatedId.replace(/:/g, '-')}`;
  // The open submenus belong to the anchor they were opened under; a new anchor starts closed.
  const [open, setOpen] = useState<OpenPath>({ anchor, path: NO_PATH });
  const path = open.anchor === anchor ? open.path : NO_PATH;
  const levels = menuLevels(items, label, path);
  const panels = useRef<(HTMLDivElement | null)[]>([]);
  const focusRequest = useRef<number | undefined>(undefined);
  const onCloseRef = useRef(onClose);
  useLayoutEffect(() => {
    onCloseRef.current = onClose;
  });

  const levelId = (level: number) => (level === 0 ? rootId : `${rootId}-${level}`);

  const updatePath = (change: (current: Path) => Path) => {
    setOpen((previous) => {
      const current = previous.anchor === anchor ? previous.path : NO_PATH;
      const next = change(current);
      return next === current && previous.anchor === anchor ? previous : { anchor, path: next };
    });
  };

  const closeBelow = (level: number) => {
    updatePath((current) => (current.length <= level ? current : current.slice(0, level)));
  };

  const openSubmenu = (level: number, item: ContextMenuItem, opener: HTMLElement, moveFocus: boolean) => {
    const key = itemKey(item);
    if (path[level]?.key === key && levels.length > level + 1) {
      if (moveFocus) enabledButtons(panels.current[level + 1])[0]?.focus();
      return;
    }
    if (moveFocus) focusRequest.current = level + 1;
    const children = loadChildren(item);
    updatePath((current) => [...current.slice(0, level), { key, opener, children }]);
  };

  const closeMenu = () => {
    onCloseRef.current();
    if (anchor.trigger.isConnected) focusQuietly(anchor.trigger);
  };

  useLayoutEffect(() => {
    const root = panels.current[0];
    if (!root) return;
    if (isPointAnchor(anchor)) {
      placeMenu(root, anchor.x, anchor.y);
    } else {
      const trigger = anchor.trigger.getBoundingClientRect();
      placeMenu(root, trigger.right - root.getBoundingClientRect().width, trigger.bottom + 6);
    }
    root.scrollTop = 0;
    const buttons = enabledButtons(root);
    const first = !isPointAnchor(anchor) && anchor.focusLast ? buttons[buttons.length - 1] : buttons[0];
    first?.focus();
  }, [anchor]);

  // Submenus are placed after every layout, since items and widths can change while open.
  useLayoutEffect(() => {
    if (open.anchor !== anchor) return;
    for (let level = 1; level < levels.length; level += 1) {
      const parent = panels.current[level - 1];
      const panel = panels.current[level];
      const opener = open.path[level - 1]?.opener;
      if (!parent || !panel || !opener) continue;
      panel.style.maxWidth = '';
      const placement = submenuPlacement(
        parent.getBoundingClientRect(),
        panel.getBoundingClientRect().width,
        opener.getBoundingClientRect().top,
        window.innerWidth,
        !isPointAnchor(anchor),
      );
      if (placement.maxWidth !== undefined) panel.style.maxWidth = `${placement.maxWidth}px`;
      placeMenu(panel, placement.x, placement.y);
    }
    const request = focusRequest.current;
    if (request !== undefined && panels.current[request]) {
      focusRequest.current = undefined;
      enabledButtons(panels.current[request])[0]?.focus();
    }
  });

  useEffect(() => {
    const inside = (node: Node) =>
      panels.current.some((panel) => panel?.contains(node)) ||
      (!isPointAnchor(anchor) && anchor.trigger.contains(node));
    const close = () => onCloseRef.current();
    const handlePointerDown = (event: PointerEvent) => {
      if (!(event.target instanceof Node) || !inside(event.target)) close();
    };
    const handleFocusIn = (event: FocusEvent) => {
      if (event.target instanceof Node && !inside(event.target)) close();
    };
    window.addEventListener('pointerdown', handlePointerDown, true);
    window.addEventListener('resize', close);
    if (!isPointAnchor(anchor)) document.addEventListener('focusin', handleFocusIn);
    return () => {
      window.removeEventListener('pointerdown', handlePointerDown, true);
      window.removeEventListener('resize', close);
      document.removeEventListener('focusin', handleFocusIn);
    };
  }, [anchor]);

  const focusedItem = (level: number, target: EventTarget) => {
    const element = target instanceof Element ? target.closest<HTMLElement>('[data-context-item]') : null;
    if (!element) return undefined;
    const key = element.getAttribute('data-context-item');
    const item = levels[level].items.find((candidate) => itemKey(candidate) === key);
    return item ? { item, element } : undefined;
  };

  const handleKeyDown = (level: number, event: KeyboardEvent<HTMLDivElement>) => {
    const { key } = event;
    if (key === 'Escape' || key === 'Tab') {
      if (key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
      }
      closeMenu();
    } else if (key === 'ArrowLeft') {
      event.preventDefault();
      event.stopPropagation();
      if (level > 0) {
        const opener = path[level - 1]?.opener;
        closeBelow(level - 1);
        opener?.focus();
      } else {
        closeBelow(0);
      }
    } else if (key === 'ArrowRight') {
      event.preventDefault();
      event.stopPropagation();
      const focused = focusedItem(level, event.target);
      if (focused && !focused.item.disabled && hasChildren(focused.item)) {
        openSubmenu(level, focused.item, focused.element, true);
      }
    } else if (isMenuMoveKey(key)) {
      event.preventDefault();
      event.stopPropagation();
      closeBelow(level);
      moveMenuFocus(panels.current[level], key);
    }
  };

  const handlePointerEnter = (level: number, item: ContextMenuItem, event: ReactPointerEvent<HTMLButtonElement>) => {
    if (event.pointerType === 'touch') return;
    if (item.disabled) {
      closeBelow(level);
      return;
    }
    event.currentTarget.focus();
    if (hasChildren(item)) openSubmenu(level, item, event.currentTarget, false);
    else closeBelow(level);
  };

  const handleClick = (level: number, item: ContextMenuItem, element: HTMLButtonElement) => {
    if (hasChildren(item)) {
      openSubmenu(level, item, element, true);
      return;
    }
    // Closed before the action runs, so an action that opens another menu keeps it.
    closeMenu();
    item.run?.();
  };

  const renderItem = (level: number, item: ContextMenuItem) => {
    const key = itemKey(item);
    const submenu = hasChildren(item);
    const expanded = submenu && path[level]?.key === key && levels.length > level + 1;
    return (
      <button
        key={key}
        type="button"
        role="menuitem"
        tabIndex={-1}
        data-context-item={key}
        disabled={item.disabled}
        aria-haspopup={submenu ? 'menu' : undefined}
        aria-expanded={submenu ? expanded : undefined}
        aria-controls={expanded ? levelId(level + 1) : undefined}
        className={item.danger ? 'context-danger' : undefined}
        onPointerEnter={(event) => handlePointerEnter(level, item, event)}
        onClick={(event) => handleClick(level, item, event.currentTarget)}
      >
        {item.icon}
        {item.description !== undefined ? (
          <span className="context-item-detail" title={`${item.label}\n${item.description}`}>
            <strong>{item.label}</strong>
            <small>{item.description}</small>
          </span>
        ) : (
          <span className="context-item-label" title={item.label}>
            {item.label}
          </span>
        )}
        {submenu && <ChevronRight className="context-item-chevron" size={13} aria-hidden="true" />}
        {item.shortcut !== undefined && <span className="context-shortcut">{item.shortcut}</span>}
      </button>
    );
  };

  const renderLevel = (level: MenuLevel, index: number) => (
    <div
      key={index}
      ref={(element) => {
        panels.current[index] = element;
      }}
      id={levelId(index)}
      role="menu"
      aria-label={level.label}
      className={index === 0 && !isPointAnchor(anchor) ? 'popup-menu context-menu anchored-menu' : 'popup-menu context-menu'}
      onKeyDown={(event) => handleKeyDown(index, event)}
      onScroll={() => closeBelow(index)}
      onContextMenu={(event) => {
        event.preventDefault();
        event.stopPropagation();
      }}
      // The menu is portalled to the body, but React still bubbles its events
      // through the component that rendered it (a card, the canvas).
      onPointerDown={stopReactPropagation}
      onMouseDown={stopReactPropagation}
      onClick={stopReactPropagation}
      onDoubleClick={stopReactPropagation}
    >
      {level.items.length === 0 ? (
        <p className="context-empty">{level.emptyLabel ?? translate('没有可添加的节点')}</p>
      ) : (
        level.items.map((item) => renderItem(index, item))
      )}
    </div>
  );

  return createPortal(<>{levels.map(renderLevel)}</>, document.body);
}
