import { useEffect, useLayoutEffect, useRef, useState, type MouseEvent } from 'react';
import { Palette, Plus } from 'lucide-react';
import { translate, useLanguage } from '../../i18n';
import { IconButton, accentStyle } from '../../ui';
import { PRESET_SWATCHES, canAddColor, paletteMenuPosition, sameColor } from './inspectorModel';

export interface ColorPaletteProps {
  /** Whose colour the palette sets: handed another owner, it closes its menu and shows the new colour. */
  owner: string;
  /** Id of the element that names the palette. */
  labelId: string;
  value: string;
  customColors: readonly string[];
  onPick(color: string): void;
  onAdd(color: string): void;
  onRemove(color: string): void;
}

interface PaletteMenu {
  owner: string;
  color: string;
  swatch: HTMLButtonElement;
  left: number;
  top: number;
}

export function ColorPalette({ owner, labelId, value, customColors, onPick, onAdd, onRemove }: ColorPaletteProps) {
  useLanguage();
  const paletteRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const [menu, setMenu] = useState<PaletteMenu | null>(null);
  // A colour removed meanwhile (undo, another panel) takes its menu with it, and
  // so does another node or group taking the palette over.
  const shownMenu = menu && menu.owner === owner && customColors.some((color) => sameColor(color, menu.color)) ? menu : null;
  const latestPick = useRef(onPick);
  useLayoutEffect(() => {
    latestPick.current = onPick;
  });

  // The native picker reports every movement as input; only the final choice
  // (its change event) is taken, so one choice is one edit.
  useEffect(() => {
    const input = inputRef.current;
    if (!input) return;
    const handle = () => latestPick.current(input.value);
    input.addEventListener('change', handle);
    return () => input.removeEventListener('change', handle);
  }, []);

  // Also on a change of owner: a picker moved but not chosen shows the new owner's colour.
  useEffect(() => {
    if (inputRef.current) inputRef.current.value = value.toLowerCase();
  }, [value, owner]);

  useLayoutEffect(() => {
    if (shownMenu) menuRef.current?.querySelector('button')?.focus();
  }, [shownMenu?.color, shownMenu?.swatch]);

  useEffect(() => {
    if (!shownMenu) return;
    const handle = (event: PointerEvent) => {
      if (event.target instanceof Node && menuRef.current?.contains(event.target)) return;
      setMenu(null);
    };
    window.addEventListener('pointerdown', handle, true);
    return () => window.removeEventListener('pointerdown', handle, true);
  }, [shownMenu]);

  const openMenu = (color: string, event: MouseEvent<HTMLButtonElement>) => {
    event.preventDefault();
    const palette = paletteRef.current;
    if (!palette) return;
    const swatch = event.currentTarget;
    const position = paletteMenuPosition(swatch.getBoundingClientRect(), palette.getBoundingClientRect());
    setMenu({ owner, color, swatch, ...position });
  };

  const removeColor = (color: string) => {
    onRemove(color);
    setMenu(null);
    inputRef.current?.focus();
  };

  const swatch = (color: string, label: string, title: string, onContextMenu?: (event: MouseEvent<HTMLButtonElement>) => void) => (
    <button
      key={color}
      type="button"
      className="color-swatch"
      style={accentStyle(color)}
      aria-label={label}
      title={title}
      aria-pressed={sameColor(color, value)}
      onClick={() => onPick(color)}
      onContextMenu={onContextMenu}
    >
      <span className="swatch-color" aria-hidden="true" />
    </button>
  );

  return (
    <div ref={paletteRef} className="color-palette" role="group" aria-labelledby={labelId}>
      {PRESET_SWATCHES.map(({ color, name }) => swatch(color, translate(name), translate(name)))}
      {customColors.map((color) =>
        swatch(color, translate('自定义颜色 ') + color, color + translate(' · 右击可删除'), (event) => openMenu(color, event)),
      )}
      <label className="custom-color" title={translate('自定义颜色')}>
        <Palette size={15} aria-hidden="true" />
        <input ref={inputRef} type="color" aria-label={translate('自定义颜色')} defaultValue={value.toLowerCase()} />
      </label>
      <IconButton
        icon={Plus}
        label={translate('添加当前颜色到色板')}
        className="palette-add"
        disabled={!canAddColor(value, customColors)}
        onClick={() => onAdd(value)}
      />
      {shownMenu && (
        <div
          ref={menuRef}
          className="palette-menu"
          role="menu"
          aria-label={translate('管理自定义颜色 ') + shownMenu.color}
          style={{ left: shownMenu.left, top: shownMenu.top }}
          onKeyDown={(event) => {
            if (event.key !== 'Escape') return;
            event.preventDefault();
            event.stopPropagation();
            setMenu(null);
            shownMenu.swatch.focus();
          }}
        >
          <button type="button" role="menuitem" onClick={() => removeColor(shownMenu.color)}>
            {translate('删除颜色')}
          </button>
        </div>
      )}
    </div>
  );
}
