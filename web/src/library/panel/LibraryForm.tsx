import { useEffect, useId, useRef, useState, type FormEvent } from 'react';
import { Plus } from 'lucide-react';
import { translate, translateMessage } from '../../i18n';

export interface LibraryFormState {
  kind: 'folder' | 'node';
  /** The folder a new preset goes into ("" for the top level). */
  folder: string;
}

export interface LibraryFormProps {
  form: LibraryFormState;
  busy: boolean;
  error?: string;
  onSubmit(name: string): void;
  onClose(): void;
  onType(): void;
}

/** The one-field form that names a new folder or preset. */
export function LibraryForm({ form, busy, error, onSubmit, onClose, onType }: LibraryFormProps) {
  const [name, setName] = useState('');
  const input = useRef<HTMLInputElement>(null);
  const errorId = useId();
  const folder = form.kind === 'folder';
  const label = translate(folder ? '节点库分组名称' : '预定义节点名称');
  useEffect(() => input.current?.focus(), []);
  useEffect(() => {
    if (error) input.current?.focus();
  }, [error]);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const trimmed = name.trim();
    if (trimmed && !busy) onSubmit(trimmed);
  };
  return (
    <form className="library-group-form" onSubmit={submit}>
      <input
        ref={input}
        value={name}
        aria-label={label}
        placeholder={translate(folder ? '分组名称或 分组/子组' : '预定义节点名称')}
        readOnly={busy}
        aria-invalid={error ? true : undefined}
        aria-describedby={error ? errorId : undefined}
        onChange={(event) => {
          setName(event.target.value);
          onType();
        }}
        onKeyDown={(event) => {
          if (event.key !== 'Escape') return;
          // The key closes the form and goes no further (the editor would take it).
          event.preventDefault();
          event.stopPropagation();
          event.nativeEvent.stopImmediatePropagation();
          if (!busy) onClose();
        }}
      />
      <button type="submit" className="icon-button" disabled={busy || name.trim() === ''} aria-label={translate(folder ? '创建节点库分组' : '创建预定义节点')} title={translate(folder ? '创建节点库分组' : '创建预定义节点')}>
        <Plus size={17} strokeWidth={1.8} aria-hidden="true" />
      </button>
      {error && (
        <p className="library-form-error" role="alert" id={errorId}>
          {translateMessage(error)}
        </p>
      )}
    </form>
  );
}
