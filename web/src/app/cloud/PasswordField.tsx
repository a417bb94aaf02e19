import type { InputHTMLAttributes } from 'react';

export interface PasswordFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'type' | 'value' | 'onChange'> {
  label: string;
  value: string;
  onChange(value: string): void;
  /** Takes the focus when its dialog opens. */
  autofocus?: boolean;
}

/** A labelled password input of the cloud forms. */
export function PasswordField({ label, value, onChange, autofocus, ...input }: PasswordFieldProps) {
  return (
    <label>
      <span>{label}</span>
      <input {...input} type="password" data-autofocus={autofocus || undefined} value={value} onChange={(event) => onChange(event.target.value)} />
    </label>
  );
}
