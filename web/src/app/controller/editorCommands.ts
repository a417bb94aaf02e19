// The editor commands behind the keys, built over the same selection, history
// and file functions that the toolbar, menus and panels call.
import type { EditorCore } from './editorCore';
import type { FileCommands } from './fileCommands';
import type { SelectionCommands } from './selectionCommands';
import type { EditorCommands, KeyContext } from './shortcuts';

export function createEditorCommands(core: EditorCore, selection: SelectionCommands, files: FileCommands): EditorCommands {
  return {
    openSearch: selection.openSearch,
    escape: selection.escape,
    focusSelection: selection.focusSelection,
    undo: () => core.undoRedo('undo'),
    redo: () => core.undoRedo('redo'),
    copy: () => selection.copyOrCut(false),
    cut: () => selection.copyOrCut(true),
    paste: selection.pasteClipboard,
    group: selection.createGroup,
    pack: selection.packSelected,
    remove: selection.removeSelected,
    save: () => files.runFileCommand('save'),
    saveAs: () => files.runFileCommand('save-as'),
    open: () => files.runFileCommand('open'),
    nudge: selection.nudge,
    align: selection.align,
  };
}

/** The editor's state as the keys see it, read at the moment of the key. */
export function keyContext(core: EditorCore): KeyContext {
  const derived = core.derived();
  const busy = core.busy();
  return {
    dialogOpen:
      busy.replacePrompt || busy.fileDialog || busy.presetPrompt || busy.help || busy.settings || busy.cloudDialog || busy.management,
    gesture: busy.drag || busy.resize,
    fileOperation: busy.fileOperation,
    hasActiveCanvas: derived.active !== null,
    hasSelection: derived.hasSelection,
    hasNodeSelection: derived.selectedNodes.length > 0,
    canAlign: derived.canAlign,
    canRemove: derived.canRemove,
  };
}
