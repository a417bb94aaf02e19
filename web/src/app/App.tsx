import { useEffect, useState } from 'react';
import { setLanguage, translate, useLanguage, type Language } from '../i18n';
import { createSampleProject } from '../model/sample';
import { invokeCommand, isDesktop } from './host';

let automationAnnounced = false;

// Announces the editor to the automation folder once per page; the host answers
// false when it was started without one.
function announceAutomation(): void {
  if (!isDesktop || automationAnnounced) return;
  automationAnnounced = true;
  invokeCommand<boolean>('automation_ready').catch((error) => {
    console.warn(`Kelvaris automation: ${String(error)}`);
  });
}

export function LanguageSelect() {
  const language = useLanguage();
  return (
    <label className="language-select">
      <span>{translate('界面语言')}</span>
      <select value={language} onChange={(event) => setLanguage(event.target.value as Language)}>
        <option value="en">English</option>
        <option value="zh-CN">中文</option>
      </select>
    </label>
  );
}

export function App() {
  useLanguage();
  useEffect(announceAutomation, []);
  // A browser opens the sample project; the desktop starts with none.
  const [project] = useState(() => (isDesktop ? undefined : createSampleProject()));
  return (
    <div className="app-shell">
      <header className="app-header">
        <img src="./kelvaris.png" alt="" width={24} height={24} />
        <h1>Kelvaris</h1>
        <LanguageSelect />
      </header>
      {project && <p className="project-title">{project.title ?? project.name}</p>}
    </div>
  );
}
