import { describe, expect, it } from 'vitest';
import formats from '../../../config/file_formats.json';
import { FORMATS, NODE_KINDS, versionMessage } from './formats';

describe('format table', () => {
  it('holds the shared file values, kinds in file order', () => {
    expect(FORMATS).toEqual(formats);
    expect(Object.keys(formats.node.kinds)).toEqual([...NODE_KINDS]);
  });
});

describe('versionMessage', () => {
  it.each([
    ['project', 2, '不支持的项目文件版本（文件 / 支持）：2 / 1'],
    ['node', 3, '不支持的节点文件版本（文件 / 支持）：3 / 1'],
    ['project', '1', '项目文件版本号无效。'],
    ['project', 1.5, '项目文件版本号无效。'],
    ['project', 0, '项目文件版本号无效。'],
    ['project', 2 ** 53, '项目文件版本号无效。'],
    ['node', -1, '节点文件版本号无效。'],
    ['node', null, '节点文件版本号无效。'],
  ] as const)('%s version %j', (which, version, message) => {
    expect(versionMessage(which, version)).toBe(message);
  });
});
