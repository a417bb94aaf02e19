import { translate, useLanguage } from '../../i18n';
// The stage's own sheet, without the canvas (loaded once a project is open).
import '../../canvas/view/stage.css';

export interface EmptyStageProps {
  hasProject: boolean;
}

/** What the canvas area shows while no canvas is active. */
export function EmptyStage({ hasProject }: EmptyStageProps) {
  useLanguage();
  const title = hasProject ? translate('没有打开的画布') : translate('未打开项目');
  const hint = hasProject ? translate('从标签栏打开或新建画布') : translate('从文件菜单新建或打开项目');
  return (
    <section className="stage" aria-label={title}>
      <div className="canvas-empty">
        <strong>{title}</strong>
        <span>{hint}</span>
      </div>
    </section>
  );
}

export interface DrawerBackdropProps {
  onClose(): void;
}

/** Covers the workspace behind an open drawer; a click closes the side panel. */
export function DrawerBackdrop({ onClose }: DrawerBackdropProps) {
  useLanguage();
  return <button type="button" className="drawer-backdrop" tabIndex={-1} aria-label={translate('关闭侧栏')} onClick={onClose} />;
}
