export { ConfirmCloseDialog, ConfirmReplaceDialog, type ConfirmCloseDialogProps, type ConfirmReplaceDialogProps } from './ConfirmReplaceDialog';
export { describeError, removedEdgesMessage } from './describeError';
export { DialogShell, type DialogShellProps } from './DialogShell';
export { LocalCloudChooser, type LocalCloudChooserProps, type LocalCloudView } from './LocalCloudChooser';
export { PasswordAdviceToast, ToastNotice, type PasswordAdviceToastProps, type ToastNoticeProps } from './Notification';
export { PngExportDialog, type PngExportDialogProps } from './PngExportDialog';
export {
  exportFailureText,
  exportSizeText,
  plannedExportSize,
  type ExportBounds,
  type ExportSize,
  type PngExporter,
  type PngSnapshot,
} from './pngExportForm';
export { PresetConflictDialog, type PresetConflictDialogProps } from './PresetConflictDialog';
export {
  presetConflictRows,
  type PresetConflict,
  type PresetConflictChoice,
  type PresetConflictRow,
} from './presetConflicts';
export { SettingsDialog, type SettingsDialogProps } from './SettingsDialog';
export { ShortcutsDialog, type ShortcutsDialogProps } from './ShortcutsDialog';
export { shortcutHelpRows, type ShortcutHelpRow } from './shortcutHelpRows';
export { ERROR_TOAST_DURATION_MS, TOAST_DURATION_MS, toastDuration, type Toast } from './toast';
export { useModalDialog, type ModalDialogProps } from './useModalDialog';
export { useToast, type ToastControl } from './useToast';
