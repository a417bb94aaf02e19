import { memo, useMemo, type KeyboardEvent, type MouseEvent } from 'react';
import { invokeCommand, isDesktop } from '../../host';
import { splitLinks, type LinkTarget } from '../../model/links';
import { useImageContext } from './imageContext';
import './cards.css';

export const DESKTOP_ONLY_LINK_MESSAGE = '请在桌面客户端打开本地文件链接。';

function stop(event: { stopPropagation(): void }): void {
  event.stopPropagation();
}

function LinkedTextView({ text }: { text: string }) {
  const { projectPath, reportError } = useImageContext();
  const segments = useMemo(() => splitLinks(text), [text]);

  const open = (event: MouseEvent<HTMLAnchorElement>, link: LinkTarget) => {
    event.stopPropagation();
    // A browser follows a web link itself; everything else is handled here.
    if (!isDesktop && link.kind === 'web') return;
    event.preventDefault();
    if (!isDesktop) {
      reportError(new Error(DESKTOP_ONLY_LINK_MESSAGE));
      return;
    }
    invokeCommand('open_comment_link', { target: link.value, projectPath }).catch(reportError);
  };

  const clickOnEnter = (event: KeyboardEvent<HTMLAnchorElement>) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    event.currentTarget.click();
  };

  return (
    <>
      {segments.map((segment, index) => {
        const { link } = segment;
        if (!link) return <span key={index}>{segment.text}</span>;
        const web = link.kind === 'web';
        return (
          <a
            key={index}
            className="nodrag"
            href={web ? link.value : undefined}
            target="_blank"
            rel="noopener noreferrer"
            title={link.value}
            role={web ? undefined : 'link'}
            tabIndex={web ? undefined : 0}
            onKeyDown={web ? undefined : clickOnEnter}
            onClick={(event) => open(event, link)}
            onDoubleClick={stop}
          >
            {segment.text}
          </a>
        );
      })}
    </>
  );
}

export const LinkedText = memo(LinkedTextView);
