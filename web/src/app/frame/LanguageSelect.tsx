import { setLanguage, translate, useLanguage, type Language } from '../../i18n';
import './header.css';

/** The interface language switch; the choice is remembered by the language module. */
export function LanguageSelect() {
  const language = useLanguage();
  return (
    <label className="language-select">
      <span className="visually-hidden">{translate('界面语言')}</span>
      <select className="language-switch" value={language} onChange={(event) => setLanguage(event.target.value as Language)}>
        <option value="en">English</option>
        <option value="zh-CN">中文</option>
      </select>
    </label>
  );
}
