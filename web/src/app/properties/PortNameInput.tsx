import { useState, type KeyboardEvent } from 'react';
import { isPortNameTaken } from '../../model/readPorts';
import type { Port } from '../../model/records';

export interface PortNameInputProps {
  label: string;
  placeholder: string;
  port: Port;
  /** The ports of this side. */
  ports: readonly Port[];
  /** The node the field edits: a held-back name is dropped when the field is handed another one. */
  owner: string;
  onRename(name: string): void;
}

/**
 * A port's name field. A name another port of the side already has is held
 * back and marked invalid; leaving the field commits it anyway, so the editor
 * reports the refusal and the old name comes back.
 */
export function PortNameInput({ label, placeholder, port, ports, owner, onRename }: PortNameInputProps) {
  const [held, setHeld] = useState<{ owner: string; name: string } | null>(null);
  const pending = held?.owner === owner ? held.name : null;
  const setPending = (name: string | null) => setHeld(name === null ? null : { owner, name });

  const change = (name: string) => {
    if (isPortNameTaken(ports, name, port.id)) {
      setPending(name);
      return;
    }
    setPending(null);
    onRename(name);
  };

  const leave = () => {
    if (pending === null) return;
    const name = pending;
    setPending(null);
    onRename(name);
  };

  const handleKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (pending === null || event.nativeEvent.isComposing) return;
    if (event.key === 'Enter') {
      event.preventDefault();
      event.stopPropagation();
      event.currentTarget.blur();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      setPending(null);
    }
  };

  return (
    <input
      type="text"
      className={pending === null ? 'port-name-input' : 'port-name-input invalid'}
      aria-label={label}
      aria-invalid={pending !== null || undefined}
      placeholder={placeholder}
      value={pending ?? port.name}
      onChange={(event) => change(event.target.value)}
      onBlur={leave}
      onKeyDown={handleKeyDown}
    />
  );
}
