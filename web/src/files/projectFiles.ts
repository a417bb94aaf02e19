// Opening and saving local project files: through the host's commands on the
// desktop, through the file system access pickers in a browser, with a file
// input and a download where a browser has no usable picker.
import { invokeCommand, isDesktop } from '../host';
import { currentLanguage, translate } from '../i18n';
import type { ProjectDocument } from '../model/records';
import { serializeProject } from '../model/write';
import { downloadBlob, sanitizeFileName } from './download';

/** Where an open local project is written back. */
export type ProjectFileTarget =
  | { kind: 'desktop'; path: string }
  | { kind: 'browser'; handle: FileSystemFileHandle }
  | { kind: 'read-only'; name: string };

export interface OpenedProjectFile {
  contents: string;
  target: ProjectFileTarget;
}

/** The host's answer to `open_project` and `open_recent_project`. */
export interface OpenedProjectReply {
  path: string;
  contents: string;
}

/** The browser has no usable open picker: the caller offers its file input. */
export const FILE_INPUT = 'file-input';
export type PickedProjectFile = OpenedProjectFile | null | typeof FILE_INPUT;

export interface ProjectPickerFileType {
  description: string;
  accept: Record<string, string[]>;
}

// The pickers are not in every browser (nor in the DOM typings).
interface PickerWindow {
  showOpenFilePicker?(options: { types: ProjectPickerFileType[] }): Promise<FileSystemFileHandle[]>;
  showSaveFilePicker?(options: { suggestedName: string; types: ProjectPickerFileType[] }): Promise<FileSystemFileHandle>;
}

const PROJECT_EXTENSION = '.kelvaris';
const PROJECT_BLOB_TYPE = 'application/json;charset=utf-8';

function pickerWindow(): PickerWindow {
  return typeof window === 'undefined' ? {} : (window as unknown as PickerWindow);
}

/** Built per call so the description follows the current language. */
export function projectFileType(): ProjectPickerFileType {
  return { description: translate('Kelvaris 项目'), accept: { 'application/json': [PROJECT_EXTENSION, '.json'] } };
}

function isDomException(error: unknown, name: string): boolean {
  return typeof DOMException !== 'undefined' && error instanceof DOMException && error.name === name;
}

/** The user dismissed a picker. */
export function isAbortError(error: unknown): boolean {
  return isDomException(error, 'AbortError');
}

// The page may not show a picker here (no user activation, embedded frame).
function isSecurityError(error: unknown): boolean {
  return isDomException(error, 'SecurityError');
}

export function desktopOpenedFile(reply: OpenedProjectReply): OpenedProjectFile {
  return { contents: reply.contents, target: { kind: 'desktop', path: reply.path } };
}

/** Asks for a project file and reads it; null when cancelled. */
export async function pickProjectFile(): Promise<PickedProjectFile> {
  if (isDesktop) {
    const reply = await invokeCommand<OpenedProjectReply | null>('open_project', { language: currentLanguage() });
    return reply ? desktopOpenedFile(reply) : null;
  }
  const pickers = pickerWindow();
  if (!pickers.showOpenFilePicker) return FILE_INPUT;
  let handles: FileSystemFileHandle[];
  try {
    handles = await pickers.showOpenFilePicker({ types: [projectFileType()] });
  } catch (error) {
    if (isAbortError(error)) return null;
    if (isSecurityError(error)) return FILE_INPUT;
    throw error;
  }
  const handle = handles[0];
  if (!handle) return null;
  const file = await handle.getFile();
  return { contents: await file.text(), target: { kind: 'browser', handle } };
}

/** Replaces the file's contents; on failure the file keeps what it had. */
export async function writeToFileHandle(handle: FileSystemFileHandle, text: string): Promise<void> {
  const stream = await handle.createWritable();
  try {
    await stream.write(text);
    // Closing is what commits the new contents.
    await stream.close();
  } catch (error) {
    try {
      await stream.abort();
    } catch {
      // The first failure is the one worth reporting.
    }
    throw error;
  }
}

/** Saves the project over its target. */
export async function writeProjectFile(target: ProjectFileTarget, project: ProjectDocument): Promise<void> {
  const contents = serializeProject(project, true);
  switch (target.kind) {
    case 'desktop':
      await invokeCommand('save_project', { path: target.path, contents });
      return;
    case 'browser':
      await writeToFileHandle(target.handle, contents);
      return;
    case 'read-only':
      throw new Error(translate('当前浏览器无法直接写回「{0}」，请使用「另存为」。', target.name));
  }
}

function projectFileName(project: ProjectDocument): string {
  return `${sanitizeFileName(project.name) || translate('未命名项目')}${PROJECT_EXTENSION}`;
}

/** Saves the project to a place the user chooses; null when cancelled. */
export async function writeProjectFileAs(project: ProjectDocument): Promise<ProjectFileTarget | null> {
  const contents = serializeProject(project, true);
  const fileName = projectFileName(project);
  if (isDesktop) {
    const path = await invokeCommand<string | null>('save_project_as', {
      contents,
      filename: fileName,
      language: currentLanguage(),
    });
    return typeof path === 'string' ? { kind: 'desktop', path } : null;
  }
  const pickers = pickerWindow();
  if (pickers.showSaveFilePicker) {
    let handle: FileSystemFileHandle | undefined;
    try {
      handle = await pickers.showSaveFilePicker({ suggestedName: fileName, types: [projectFileType()] });
    } catch (error) {
      if (isAbortError(error)) return null;
      if (!isSecurityError(error)) throw error;
    }
    if (handle) {
      await writeToFileHandle(handle, contents);
      return { kind: 'browser', handle };
    }
  }
  downloadBlob(new Blob([contents], { type: PROJECT_BLOB_TYPE }), fileName);
  return { kind: 'read-only', name: fileName };
}
