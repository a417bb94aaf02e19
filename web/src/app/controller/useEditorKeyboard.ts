// The two window key listeners, alive for the whole life of the editor.
import { useEffect } from 'react';
import type { EditorCore } from './editorCore';
import { keyContext } from './editorCommands';
import { handleNudgeKey, handleShortcut, keyFacts, type EditorCommands } from './shortcuts';

export function useEditorKeyboard(core: EditorCore, commands: EditorCommands): void {
  useEffect(() => {
    // Capture phase: the canvas never sees an arrow or align key taken here.
    const onCapture = (event: KeyboardEvent) => {
      if (handleNudgeKey(keyFacts(event), keyContext(core), commands)) {
        event.preventDefault();
        event.stopPropagation();
      }
    };
    const onBubble = (event: KeyboardEvent) => {
      if (handleShortcut(keyFacts(event), keyContext(core), commands)) event.preventDefault();
    };
    window.addEventListener('keydown', onCapture, true);
    window.addEventListener('keydown', onBubble);
    return () => {
      window.removeEventListener('keydown', onCapture, true);
      window.removeEventListener('keydown', onBubble);
    };
  }, [core, commands]);
}
