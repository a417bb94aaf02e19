import { useRef } from 'react';
import { X } from 'lucide-react';
import { IconButton } from '../../ui';
import { translate, useLanguage } from '../../i18n';
import { shortcutHelpRows } from './shortcutHelpRows';
import { useModalDialog } from './useModalDialog';
import './dialogs.css';

export interface ShortcutsDialogProps {
  onClose(): void;
}

export function ShortcutsDialog({ onClose }: ShortcutsDialogProps) {
  const language = useLanguage();
  const closeRef = useRef<HTMLButtonElement>(null);
  const modal = useModalDialog(onClose, closeRef);
  const cli = <kbd>kelvaris-cli --help</kbd>;
  const guide = <code>AI-CLI.md</code>;
  return (
    <dialog className="replace-dialog shortcuts-dialog" aria-labelledby="shortcuts-title" {...modal}>
      <div className="dialog-content">
        <div className="shortcuts-heading">
          <h2 id="shortcuts-title">{translate('快捷键与画布操作')}</h2>
          <IconButton icon={X} label={translate('关闭帮助')} ref={closeRef} onClick={onClose} />
        </div>
        {/* It scrolls in a short window, so the keyboard can reach it to scroll it. */}
        <dl className="shortcut-list" tabIndex={0}>
          {shortcutHelpRows.map(([keys, action]) => (
            <div key={keys}>
              <dt>
                <kbd>{translate(keys)}</kbd>
              </dt>
              <dd>{translate(action)}</dd>
            </div>
          ))}
        </dl>
        {/* Written per language: the sentence wraps markup, which the dictionary cannot hold. */}
        {language === 'en' ? (
          <p className="shortcut-footer">
            Run {cli} for automation commands. See {guide} for AI usage.
          </p>
        ) : (
          <p className="shortcut-footer">
            自动化命令可通过 {cli} 查看。AI 操作说明见 {guide}。
          </p>
        )}
      </div>
    </dialog>
  );
}
