import { useRef } from 'react';
import { Cloud, HardDrive } from 'lucide-react';
import { translate, useLanguage } from '../../i18n';
import { DialogShell } from './DialogShell';

export type LocalCloudView = 'open' | 'save-as';

export interface LocalCloudChooserProps {
  view: LocalCloudView;
  onLocal(): void;
  onCloud(): void;
  onClose(): void;
}

const TEXTS = {
  open: { title: '打开项目', local: '打开本地项目', cloud: '打开云端项目' },
  'save-as': { title: '另存为', local: '另存为本地项目', cloud: '另存为云端项目' },
} as const;

/** Where to open from or save to. A change of view opens a fresh dialog. */
export function LocalCloudChooser(props: LocalCloudChooserProps) {
  return <ChooserDialog key={props.view} {...props} />;
}

function ChooserDialog({ view, onLocal, onCloud, onClose }: LocalCloudChooserProps) {
  useLanguage();
  const localRef = useRef<HTMLButtonElement>(null);
  const texts = TEXTS[view];
  return (
    <DialogShell title={translate(texts.title)} onClose={onClose} initialFocus={localRef}>
      <div className="project-options">
        <button type="button" ref={localRef} onClick={onLocal}>
          <HardDrive size={17} aria-hidden="true" />
          <span>{translate(texts.local)}</span>
        </button>
        <button type="button" onClick={onCloud}>
          <Cloud size={17} aria-hidden="true" />
          <span>{translate(texts.cloud)}</span>
        </button>
      </div>
    </DialogShell>
  );
}
