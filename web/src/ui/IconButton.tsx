import { memo, type ButtonHTMLAttributes, type ReactNode, type Ref } from 'react';
import type { LucideIcon } from 'lucide-react';
import './widgets.css';

export interface IconButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  icon: LucideIcon;
  /** Accessible name, and the tooltip unless the caller passes its own `title`. */
  label: string;
  children?: ReactNode;
  className?: string;
  ref?: Ref<HTMLButtonElement>;
}

// The icon draws the same for the same component: a button that renders again with new handlers keeps it.
const ButtonIcon = memo(function ButtonIcon({ icon: Icon }: { icon: LucideIcon }) {
  return <Icon size={17} strokeWidth={1.8} aria-hidden="true" />;
});

export function IconButton({ icon, label, children, className, ...rest }: IconButtonProps) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      className={className ? `icon-button ${className}` : 'icon-button'}
      {...rest}
    >
      <ButtonIcon icon={icon} />
      {children}
    </button>
  );
}
