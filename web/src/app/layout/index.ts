export { compactLayoutQuery, useCompactLayout } from './compactLayout';
export { switchFullscreen, useBrowserFullscreenExit } from './fullscreen';
export {
  editorClassName,
  propertiesToggleExpanded,
  toggleProperties,
  workspaceLayout,
  type PropertiesToggleState,
  type WorkspaceInput,
  type WorkspaceLayout,
} from './workspaceLayout';
