import { memo, type ChangeEvent, type Ref } from 'react';
import { translate, useLanguage } from '../../i18n';
import { sameRecord } from '../../ui/sameRecord';
import { AccountButton, type AccountButtonProps } from './AccountButton';
import { FileMenu, type FileMenuProps } from './FileMenu';
import { LanguageSelect } from './LanguageSelect';
import './header.css';

export interface AppHeaderProps {
  /** A project is open. */
  hasProject: boolean;
  projectName: string;
  dirty: boolean;
  /** The file-state label, a source text translated here. */
  fileState: string;
  /** Every edit of the name; the editor makes each one an undo step. */
  onProjectNameChange(name: string): void;
  fileMenu: FileMenuProps;
  /** The cloud account button; absent leaves it out. */
  account?: AccountButtonProps;
  /** The hidden project file input, clicked by the open action in a browser without a file picker. */
  fileInputRef?: Ref<HTMLInputElement>;
  /** Absent leaves the hidden input out. */
  onImportFile?(event: ChangeEvent<HTMLInputElement>): void;
}

// Drawn again only when what it shows changes, not with every edit of the canvas;
// the menu and account props are compared one level down.
export const AppHeader = memo(function AppHeader({
  hasProject,
  projectName,
  dirty,
  fileState,
  onProjectNameChange,
  fileMenu,
  account,
  fileInputRef,
  onImportFile,
}: AppHeaderProps) {
  useLanguage();
  const stateText = dirty ? translate('未保存') : translate(fileState);
  return (
    <header className="app-header">
      <div className="brand" role="img" aria-label="Kelvaris">
        <img src="./kelvaris.png" alt="" />
        <b>Kelvaris</b>
      </div>
      <div className="project-field">
        {hasProject && (
          <>
            <input
              type="text"
              aria-label={translate('项目名称')}
              placeholder={translate('未命名项目')}
              title={projectName || undefined}
              value={projectName}
              onChange={(event) => onProjectNameChange(event.target.value)}
            />
            <span
              className={dirty ? 'project-state unsaved' : 'project-state'}
              title={dirty ? translate('有未保存的更改') : stateText}
            >
              <span className="project-state-marker" aria-hidden="true" />
              {stateText}
            </span>
          </>
        )}
      </div>
      <div className="file-actions">
        <FileMenu {...fileMenu} />
        <LanguageSelect />
        {account && <AccountButton {...account} />}
      </div>
      {onImportFile && (
        <input
          ref={fileInputRef}
          className="hidden-file"
          type="file"
          aria-label={translate('导入项目文件')}
          tabIndex={-1}
          onChange={onImportFile}
        />
      )}
    </header>
  );
}, sameRecord);
