import { translate, useLanguage } from '../../i18n';
import { WIRE_ARROWS, type WireArrow } from '../../model/records';
import { ARROW_STYLES } from './arrowStyles';
import { ArrowIcon } from './ArrowIcon';
import './wires.css';

export interface ArrowStylePickerProps {
  value?: WireArrow;
  onChange: (arrow: WireArrow) => void;
}

/** The arrow styles as toggle buttons, for the wires selected in the properties panel. */
export function ArrowStylePicker({ value, onChange }: ArrowStylePickerProps) {
  useLanguage();
  return (
    <fieldset className="wire-arrow-picker">
      <legend>{translate('箭头样式')}</legend>
      <div className="wire-arrow-options">
        {WIRE_ARROWS.map((arrow) => {
          const label = translate(ARROW_STYLES[arrow].label);
          return (
            <button
              key={arrow}
              type="button"
              aria-label={label}
              title={label}
              aria-pressed={arrow === value}
              onClick={() => onChange(arrow)}
            >
              <ArrowIcon arrow={arrow} />
            </button>
          );
        })}
      </div>
    </fieldset>
  );
}
