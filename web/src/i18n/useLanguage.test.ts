// @vitest-environment jsdom
import { act, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, expect, it } from 'vitest';
import { setLanguage, translate, useLanguage } from './index';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => {
  act(() => setLanguage('en'));
});

function Title() {
  const language = useLanguage();
  return createElement('h1', { lang: language }, translate('未命名项目'));
}

it('re-renders a component with the new language when it is switched', () => {
  const host = document.createElement('div');
  const root = createRoot(host);
  act(() => root.render(createElement(Title)));
  expect(host.innerHTML).toBe('<h1 lang="en">Untitled project</h1>');

  act(() => setLanguage('zh-CN'));
  expect(host.innerHTML).toBe('<h1 lang="zh-CN">未命名项目</h1>');

  act(() => root.unmount());
});
