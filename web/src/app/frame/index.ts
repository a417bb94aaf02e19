export { AccountButton, type AccountButtonProps, type AccountSession } from './AccountButton';
export { AppHeader, type AppHeaderProps } from './AppHeader';
export { CanvasTabBar, type CanvasTabBarProps } from './CanvasTabBar';
export { CanvasTabMenu, type CanvasTabMenuProps } from './CanvasTabMenu';
export { DrawerBackdrop, EmptyStage, type DrawerBackdropProps, type EmptyStageProps } from './EmptyStage';
export { FileMenu, type FileMenuProps } from './FileMenu';
export {
  fileMenuCommands,
  type FileCommandId,
  type FileMenuCommand,
} from './fileMenuModel';
export { LanguageSelect } from './LanguageSelect';
export { StatusBar, type StatusBarProps } from './StatusBar';
