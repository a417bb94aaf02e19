// File actions run one at a time under the editor's file-operation flag.
import type { EditorCore } from './editorCore';

/** Runs work under the flag unless another file action runs; a failure becomes an error notification. */
export async function runFileOperation(core: EditorCore, work: () => Promise<void>): Promise<void> {
  if (core.get().fileOperation) return;
  core.set({ fileOperation: true });
  try {
    await work();
  } catch (error) {
    core.reportError(error);
  } finally {
    core.set({ fileOperation: false });
  }
}
