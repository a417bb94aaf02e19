// Automation: the plan executor with its table of operations, the file
// operations and the polling loop of the request folder.
export { AUTOMATION_COMMANDS, PROJECTLESS_OPS, type AutomationCommand } from './operations';
export { createEditorState, DEFAULT_VIEW_STATE, type EditorState, type ViewState } from './editorState';
export { AUTOMATION_VERSION, AutomationError, type AutomationErrorCode, type AutomationIssue } from './errors';
export { PLAN_SCHEMA, runAutomationPlan, type AutomationFailure, type AutomationReply, type AutomationRun } from './executor';
export { checkSaveTargetPath, FILE_OPERATION_SCHEMA, parseFileOperation, type FileOperation } from './fileOperations';
export { POLL_INTERVAL_MS, startAutomationPolling, type AutomationHandler, type AutomationHost } from './polling';
