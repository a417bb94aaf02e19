import { CircleDashed } from 'lucide-react';
import { translate, useLanguage } from '../i18n';
import './widgets.css';

/** Marks a node or library entry whose preset is not saved in the active node library. */
export function UnsavedTemplateMark() {
  useLanguage();
  const text = translate('未保存到节点库');
  return (
    <span className="library-unsaved-mark" role="img" aria-label={text} title={text}>
      <CircleDashed size={12} aria-hidden="true" />
    </span>
  );
}
