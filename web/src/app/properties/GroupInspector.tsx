import { useState } from 'react';
import { Box, Group } from 'lucide-react';
import { translate, useLanguage } from '../../i18n';
import { frameTitle } from '../../model/factories';
import type { FrameNode, GraphNode } from '../../model/records';
import { ColorField } from './ColorField';
import { MEMBERS_SHOWN, frameMembers, memberName } from './inspectorModel';
import type { InspectorCallbacks } from './inspectorProps';

export interface GroupInspectorProps extends InspectorCallbacks {
  frame: FrameNode;
  nodes: readonly GraphNode[];
}

export function GroupInspector(props: GroupInspectorProps) {
  useLanguage();
  const { frame, nodes, onFrameUpdate, onFrameMember } = props;
  const [showAll, setShowAll] = useState(false);
  const members = frameMembers(nodes, frame.id);
  const shown = showAll ? members : members.slice(0, MEMBERS_SHOWN);
  const update = (patch: Parameters<typeof onFrameUpdate>[1]) => onFrameUpdate(frame.id, patch);

  return (
    <div className="group-inspector">
      <h3 className="inspector-heading">
        <Group size={16} aria-hidden="true" />
        <span>{frameTitle(frame.data)}</span>
      </h3>

      <section className="inspector-section details-section">
        <label className="field">
          <span className="field-label">{translate('分组名称')}</span>
          <input type="text" value={frame.data.title} placeholder={translate('未命名分组')} onChange={(event) => update({ title: event.target.value })} />
        </label>
        <ColorField
          owner={frame.id}
          colorLabel={translate('分组颜色')}
          value={{ color: frame.data.color, opacity: frame.data.opacity }}
          customColors={props.customColors}
          onAddColor={props.onAddColor}
          onRemoveColor={props.onRemoveColor}
          onChange={update}
        />
      </section>

      <section className="inspector-section members-section" aria-label={translate('分组成员')}>
        <div className="section-heading">
          <Box size={15} aria-hidden="true" />
          <span className="section-title">{translate('分组成员')}</span>
          <span className="count-pill">{members.length}</span>
        </div>
        {members.length === 0 && <p className="section-empty">{translate('组内暂无节点')}</p>}
        {shown.map((member) => {
          const name = memberName(member);
          return (
            <label key={member.id} className="member-row">
              <input
                type="checkbox"
                checked
                aria-label={translate('分组成员：') + name}
                onChange={(event) => {
                  if (!event.target.checked) onFrameMember(frame.id, member.id, false);
                }}
              />
              {member.type === 'frame' && <Group size={14} aria-hidden="true" />}
              <span className="member-name">{name}</span>
            </label>
          );
        })}
        {members.length > MEMBERS_SHOWN && (
          <button type="button" className="outline-button more-members" onClick={() => setShowAll((value) => !value)}>
            {translate(showAll ? '收起' : '更多')}
          </button>
        )}
      </section>

      <div className="inspector-section inspector-actions">
        <button type="button" className="danger-button" onClick={props.onRemoveSelected}>
          {translate('解散分组')}
        </button>
      </div>
    </div>
  );
}
