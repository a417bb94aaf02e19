export { AccountButton, type AccountButtonProps, type AccountSession } from './AccountButton';
export { AppHeader, type AppHeaderProps } from './AppHeader';
export { CanvasTabBar, type CanvasTabBarProps, type TabBarTab } from './CanvasTabBar';
export { CanvasTabMenu, type CanvasTabMenuProps } from './CanvasTabMenu';
export { DrawerBackdrop, EmptyStage, type DrawerBackdropProps, type EmptyStageProps } from './EmptyStage';
export { FileMenu, type FileMenuProps, type FileMenuRecentSource } from './FileMenu';
export {
  fileMenuCommands,
  type FileCommandId,
  type FileMenuCommand,
  type RecentMenuDraft,
  type RecentMenuProject,
} from './fileMenuModel';
export { LanguageSelect } from './LanguageSelect';
export { StatusBar, type StatusBarProps } from './StatusBar';
