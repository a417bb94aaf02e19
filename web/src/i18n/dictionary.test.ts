import { describe, expect, it } from 'vitest';
import { dictionaryEntries } from './dictionary';
import { prefixKeys } from './language';

// The prefix rule depends on this exact order: a longer key must be tried
// before a shorter one it begins with ("分组成员：" before "分组：").
const PREFIX_TABLE = [
  '当前项目 · ',
  '关闭标签页：',
  '节点模板：',
  '节点库已存在同名项目 ',
  '添加节点：',
  '顺序：',
  '名称 ',
  '类型 ',
  '删除端口：',
  '自定义颜色 ',
  '管理自定义颜色 ',
  '分组成员：',
  '连线：',
  '节点：',
  '分组：',
  '画布 ',
  '节点文件已存在 ',
  '无法移动节点文件 ',
  '输入 ',
  '输出 ',
  '属性 ',
  '未知节点类型 ',
  '不支持的节点类型 ',
  '项目引用了未知的预定义节点 ',
  '不支持的项目文件版本（文件 / 支持）：',
  '不支持的节点文件版本（文件 / 支持）：',
  '无法定位项目文件：',
  '无法打开节点库目录：',
  '无法迁移本机节点库：',
  '无法读取项目：',
  '无法创建文件：',
  '无法写入项目：',
  '无法保存项目：',
  '无法另存为项目：',
  '无法写入原项目文件：',
  '无法读取图片：',
  '无法定位链接文件：',
  '系统无法打开此链接：',
];

const english = new Map(dictionaryEntries);
const placeholders = (text: string) => [...new Set(text.match(/\{\d+\}/g) ?? [])].sort();

describe('dictionary', () => {
  it('derives exactly the prefix keys of the table, in table order', () => {
    expect(prefixKeys).toEqual(PREFIX_TABLE);
  });

  it('has no key twice (a later entry would silently shadow an earlier one)', () => {
    const keys = dictionaryEntries.map(([key]) => key);
    expect(keys.filter((key, index) => keys.indexOf(key) !== index)).toEqual([]);
  });

  it('gives every prefix an English text ending in a blank, so the tail reads on', () => {
    expect(prefixKeys.filter((key) => !english.get(key)?.endsWith(' '))).toEqual([]);
  });

  it('keeps the same placeholders in the English text as in the key', () => {
    const mismatched = dictionaryEntries.filter(
      ([key, value]) => placeholders(key).join() !== placeholders(value).join(),
    );
    expect(mismatched).toEqual([]);
  });

  it('leaves no Chinese text in an English value', () => {
    const cjk = /[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef]/;
    expect(dictionaryEntries.filter(([, value]) => cjk.test(value))).toEqual([]);
  });

  it('gives a tooltip with a key hint the English of its label plus the same hint', () => {
    const broken = dictionaryEntries.filter(([key, value]) => {
      const hint = / \([^()]+\)$/.exec(key);
      if (!hint) return false;
      const label = english.get(key.slice(0, hint.index));
      return label !== undefined && value !== label + hint[0];
    });
    expect(broken).toEqual([]);
  });

  // Texts joined straight onto another text in Chinese need the blank on the English side.
  it.each([
    [['添加', '输入端口'], 'Add Input ports'],
    [['暂无', '输出端口'], 'No Output ports'],
    [['输入端口', '名称'], 'Input ports name'],
    [['输入端口', '名称 '], 'Input ports name '],
  ])('joins %j as "%s"', (parts, expected) => {
    expect(parts.map((part) => english.get(part)).join('')).toBe(expected);
  });

  // The node library lower-cases the query before matching these keyword lists.
  it.each(['注释 备注 文字说明', '转接点 整理连线'])('keeps the keywords of "%s" in lower case', (key) => {
    const value = english.get(key);
    expect(value).toBeDefined();
    expect(value).toBe(value?.toLowerCase());
  });
});
