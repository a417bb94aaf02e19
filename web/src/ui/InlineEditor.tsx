import { useLayoutEffect, useRef, type FocusEvent, type KeyboardEvent, type Ref, type SyntheticEvent } from 'react';
import { inlineEditKeyAction } from './inlineEditKeys';
import { pendingEditChanged, registerPendingEdit } from './pendingEdits';
import './widgets.css';

export interface InlineEditorProps {
  value: string;
  label: string;
  className?: string;
  multiline?: boolean;
  onCommit: (text: string) => void;
  onClose: () => void;
}

type EditorElement = HTMLInputElement | HTMLTextAreaElement;

function stop(event: SyntheticEvent): void {
  event.stopPropagation();
}

export function InlineEditor({ value, label, className, multiline = false, onCommit, onClose }: InlineEditorProps) {
  const ref = useRef<EditorElement>(null);
  // Enter is followed by the blur of the disappearing editor; only the first ending counts.
  const finished = useRef(false);

  useLayoutEffect(() => {
    ref.current?.focus();
  }, []);

  const finish = (text: string | undefined) => {
    if (finished.current) return;
    finished.current = true;
    if (text !== undefined && text !== value) onCommit(text);
    onClose();
    pendingEditChanged();
  };

  // A save commits the text being typed as leaving the editor would, with the
  // latest value and handlers; a leave question counts text that differs
  // from the value as unsaved work.
  const latest = useRef({ value, finish });
  useLayoutEffect(() => {
    latest.current = { value, finish };
  });
  useLayoutEffect(
    () =>
      registerPendingEdit({
        commit: () => latest.current.finish(ref.current?.value),
        changed: () => !finished.current && ref.current !== null && ref.current.value !== latest.current.value,
      }),
    [],
  );

  const handleFocus = (event: FocusEvent<EditorElement>) => {
    const element = event.currentTarget;
    if (multiline) {
      const end = element.value.length;
      element.setSelectionRange(end, end);
    } else {
      element.select();
    }
  };

  const handleKeyDown = (event: KeyboardEvent<EditorElement>) => {
    const action = inlineEditKeyAction(
      {
        key: event.key,
        ctrlKey: event.ctrlKey,
        metaKey: event.metaKey,
        isComposing: event.nativeEvent.isComposing,
        keyCode: event.nativeEvent.keyCode,
      },
      multiline,
    );
    if (!action) return;
    event.preventDefault();
    event.stopPropagation();
    finish(action === 'commit' ? event.currentTarget.value : undefined);
  };

  const common = {
    defaultValue: value,
    'aria-label': label,
    className: className ? `inline-edit nodrag nopan nowheel ${className}` : 'inline-edit nodrag nopan nowheel',
    onFocus: handleFocus,
    onKeyDown: handleKeyDown,
    onInput: pendingEditChanged,
    onBlur: (event: FocusEvent<EditorElement>) => finish(event.currentTarget.value),
    onClick: stop,
    onDoubleClick: stop,
  };
  return multiline ? (
    <textarea ref={ref as Ref<HTMLTextAreaElement>} {...common} />
  ) : (
    <input ref={ref as Ref<HTMLInputElement>} type="text" {...common} />
  );
}
