import { useId } from 'react';
import { translate, useLanguage } from '../../i18n';
import { ColorPalette } from './ColorPalette';
import { opacityPercent } from './inspectorModel';

export interface ColorFieldProps {
  /** The node or group whose colour this is. */
  owner: string;
  colorLabel: string;
  value: { color: string; opacity: number };
  customColors: readonly string[];
  onAddColor(color: string): void;
  onRemoveColor(color: string): void;
  onChange(patch: { color: string } | { opacity: number }): void;
}

/** Colour swatches and the opacity slider of a node or group. */
export function ColorField({ owner, colorLabel, value, customColors, onAddColor, onRemoveColor, onChange }: ColorFieldProps) {
  useLanguage();
  const labelId = useId();
  const opacityId = useId();
  const percent = opacityPercent(value.opacity);
  return (
    <div className="color-field">
      <span className="field-label" id={labelId}>
        {colorLabel}
      </span>
      <ColorPalette
        owner={owner}
        labelId={labelId}
        value={value.color}
        customColors={customColors}
        onPick={(color) => onChange({ color })}
        onAdd={onAddColor}
        onRemove={onRemoveColor}
      />
      <div className="opacity-field">
        <label htmlFor={opacityId}>{translate('不透明度')}</label>
        <span className="opacity-value">{percent}%</span>
        <input
          id={opacityId}
          type="range"
          min={0}
          max={100}
          value={percent}
          onChange={(event) => onChange({ opacity: Number(event.target.value) / 100 })}
        />
      </div>
    </div>
  );
}
