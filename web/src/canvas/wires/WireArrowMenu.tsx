import { Check, ChevronDown } from 'lucide-react';
import { translate, useLanguage } from '../../i18n';
import { WIRE_ARROWS, type WireArrow } from '../../model/records';
import { usePopupMenu } from '../../ui/usePopupMenu';
import { ARROW_STYLES, arrowStyle } from './arrowStyles';
import { ArrowIcon } from './ArrowIcon';
import '../../ui/widgets.css';
import './wires.css';

export interface WireArrowMenuProps {
  value: WireArrow;
  onChange: (arrow: WireArrow) => void;
}

/** The toolbar's choice of the arrow style for new wires. */
export function WireArrowMenu({ value, onChange }: WireArrowMenuProps) {
  useLanguage();
  const menu = usePopupMenu(false, Math.max(0, WIRE_ARROWS.indexOf(value)));
  const name = translate('新连线箭头样式');
  return (
    <div className="wire-arrow-menu nopan" {...menu.anchorProps}>
      <button
        type="button"
        className="icon-button"
        aria-label={name}
        title={`${name} · ${translate(arrowStyle(value).label)}`}
        {...menu.triggerProps}
      >
        <ArrowIcon arrow={value} />
        <ChevronDown size={10} aria-hidden="true" />
      </button>
      {menu.shown && (
        <div className="popup-menu wire-arrow-popup" aria-label={name} {...menu.menuProps}>
          {WIRE_ARROWS.map((arrow) => (
            <button
              key={arrow}
              type="button"
              role="menuitemradio"
              aria-checked={arrow === value}
              tabIndex={-1}
              onClick={() => {
                onChange(arrow);
                menu.dismiss();
              }}
            >
              <ArrowIcon arrow={arrow} />
              <span className="wire-arrow-label">{translate(ARROW_STYLES[arrow].label)}</span>
              {arrow === value && <Check className="wire-arrow-check" size={14} aria-hidden="true" />}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
