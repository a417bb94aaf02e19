// The library column: a stand-in until the node library panel takes its
// place. It lists what can be added; double-click or Enter adds a node.
import { BookOpen, X } from 'lucide-react';
import { GlyphIcon, IconButton } from '../../../canvas/widgets';
import { translate, useLanguage } from '../../../i18n';
import type { Template } from '../../../model/records';
import { displayedDefinition, type CatalogEntry } from '../catalog';

export interface LibraryPanelStubProps {
  catalog: readonly CatalogEntry[];
  open: boolean;
  onAdd(definition: Template): void;
  onClose(): void;
}

export function LibraryPanelStub({ catalog, open, onAdd, onClose }: LibraryPanelStubProps) {
  useLanguage();
  return (
    <aside className={open ? 'sidebar library drawer-open' : 'sidebar library'} aria-label={translate('节点库')}>
      <div className="panel-heading">
        <BookOpen size={16} aria-hidden="true" />
        <span className="panel-title">{translate('节点库')}</span>
        <IconButton icon={X} label={translate('关闭节点库')} className="drawer-close" onClick={onClose} />
      </div>
      {/* One entry per row until the library panel brings its own styles. */}
      <div className="panel-scroll library-content" style={{ display: 'flex', flexDirection: 'column', gap: 4, padding: 8 }}>
        {catalog.map((entry) => {
          const definition = displayedDefinition(entry);
          return (
            <button
              type="button"
              key={entry.path}
              className="template-item"
              style={{ display: 'flex', alignItems: 'center', gap: 8, textAlign: 'left' }}
              data-template-id={definition.id}
              aria-label={translate('节点模板：') + definition.title}
              title={translate('双击添加到画布')}
              onDoubleClick={() => onAdd(definition)}
              onKeyDown={(event) => {
                if (event.key === 'Enter') onAdd(definition);
              }}
            >
              <GlyphIcon glyph={definition.glyph} color={definition.color} />
              <b>{definition.title}</b>
            </button>
          );
        })}
      </div>
    </aside>
  );
}
