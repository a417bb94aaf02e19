export type InlineEditAction = 'commit' | 'cancel';

export interface InlineEditKey {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  /** Composition flag of the native event. */
  isComposing?: boolean;
  keyCode?: number;
}

/**
 * What a key does in an inline editor. Keys typed while an input method is
 * composing belong to the composition (some engines only report key code 229).
 */
export function inlineEditKeyAction(event: InlineEditKey, multiline: boolean): InlineEditAction | undefined {
  if (event.isComposing || event.keyCode === 229) return undefined;
  if (event.key === 'Escape') return 'cancel';
  if (event.key !== 'Enter') return undefined;
  if (!multiline) return 'commit';
  return event.ctrlKey || event.metaKey ? 'commit' : undefined;
}
