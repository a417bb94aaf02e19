// The empty stage, measured as drawn: the start screen a desktop shows before
// any project is open (the page told it runs in the desktop host, whose
// commands all fail here) and the stage of a project whose canvases are all
// closed, in both languages.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { browserSession } from './harness';
import { expectNoViolations } from './axe';
import { settle } from './sampleViews';

const session = browserSession();

interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

interface StageLayout {
  label: string | null;
  stage: Box;
  message: Box;
  title: Box & { text: string; weight: number };
  hint: Box & { text: string; weight: number };
  background: string;
}

async function stageLayout(page: Page): Promise<StageLayout> {
  await page.locator('.stage .canvas-empty').waitFor();
  await settle(page);
  return page.evaluate(() => {
    const box = (element: Element) => {
      const { left, top, width, height } = element.getBoundingClientRect();
      return { left, top, width, height };
    };
    const text = (element: Element) => ({ ...box(element), text: element.textContent ?? '', weight: Number(getComputedStyle(element).fontWeight) });
    const stage = document.querySelector('.stage')!;
    const message = stage.querySelector('.canvas-empty')!;
    return {
      label: stage.getAttribute('aria-label'),
      stage: box(stage),
      message: box(message),
      title: text(message.children[0]),
      hint: text(message.children[1]),
      background: getComputedStyle(stage).backgroundColor,
    };
  });
}

/** Centred across the stage and at 49 % of its height; the bold title above the lighter hint, each centred. */
function expectCentredMessage(layout: StageLayout, [title, hint]: readonly [string, string]): void {
  const { stage, message } = layout;
  expect(layout.label).toBe(title);
  expect([layout.title.text, layout.hint.text]).toEqual([title, hint]);
  expect(stage.width).toBeGreaterThan(300);
  expect(stage.height).toBeGreaterThan(200);
  expect(Math.abs(message.left + message.width / 2 - (stage.left + stage.width / 2))).toBeLessThanOrEqual(1);
  expect(Math.abs(message.top + message.height / 2 - (stage.top + stage.height * 0.49))).toBeLessThanOrEqual(1);
  expect(layout.title.top + layout.title.height).toBeLessThanOrEqual(layout.hint.top);
  for (const line of [layout.title, layout.hint]) {
    expect(Math.abs(line.left + line.width / 2 - (message.left + message.width / 2))).toBeLessThanOrEqual(1);
  }
  expect(layout.title.weight).toBeGreaterThanOrEqual(600);
  expect(layout.hint.weight).toBeLessThan(600);
  expect(layout.background).toBe('rgb(17, 21, 30)');
}

async function openPage(language: string, desktop: boolean): Promise<{ page: Page; errors: string[] }> {
  const context = await session.browser.newContext({ viewport: { width: 1440, height: 900 } });
  await context.addInitScript(
    ({ value, host }) => {
      localStorage.setItem('kelvaris.language', value);
      if (host) {
        // The desktop's marker with a host that answers nothing: the page starts as the desktop does, with no project.
        Object.defineProperty(window, '__KELVARIS_HOST__', { value: { desktop: true, invoke: () => new Promise(() => undefined) } });
      }
    },
    { value: language, host: desktop },
  );
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(session.site.url);
  return { page, errors };
}

const TEXTS = [
  { language: 'en', noProject: ['No project open', 'Create or open a project from the File menu'], noCanvas: ['No canvas open', 'Open or create a canvas from the tabs'] },
  { language: 'zh-CN', noProject: ['未打开项目', '从文件菜单新建或打开项目'], noCanvas: ['没有打开的画布', '从标签栏打开或新建画布'] },
] as const;

describe('the empty stage', () => {
  for (const { language, noProject, noCanvas } of TEXTS) {
    it(`starts the desktop on a centred, styled message before the canvas has loaded (${language})`, async () => {
      const { page, errors } = await openPage(language, true);
      expectCentredMessage(await stageLayout(page), noProject);
      // The canvas is not loaded for it: the message is styled on its own.
      expect(await page.locator('.react-flow').count()).toBe(0);
      await expectNoViolations(page, 'the start screen');
      expect(errors).toEqual([]);
    });

    it(`shows the centred no-canvas message once the last tab is closed from the keyboard (${language})`, async () => {
      const { page, errors } = await openPage(language, false);
      const tab = page.locator('.graph-tab');
      await tab.waitFor();
      await tab.focus();
      await page.keyboard.press('Delete');
      expectCentredMessage(await stageLayout(page), noCanvas);
      await expectNoViolations(page, 'the stage without a canvas');
      expect(errors).toEqual([]);
    });
  }
});
