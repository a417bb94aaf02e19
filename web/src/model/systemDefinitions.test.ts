import { afterAll, describe, expect, it } from 'vitest';
import { currentLanguage, setLanguage } from '../i18n';
import { parseNodeDefinition } from './read';
import { localizeSystemDefinition, systemDefinitions } from './systemDefinitions';

const initial = currentLanguage();
afterAll(() => setLanguage(initial));

const builtin = (id: string) => systemDefinitions.find(({ definition }) => definition.id === id)!.definition;
const portNames = (ports: { name: string }[]) => ports.map((port) => port.name);

describe('systemDefinitions', () => {
  it('reads the ten built-ins with their library paths, dropping the Chinese title', () => {
    expect(systemDefinitions.map(({ path }) => path)).toEqual([
      'Basic/:source', 'Basic/:parameters', 'Basic/:filter', 'Basic/:merge', 'Basic/:math',
      'Basic/:output', 'Basic/:comment', 'Basic/:image', 'Basic/:table', 'Basic/:dot',
    ]);
    expect(builtin('source')).toEqual({
      format: 'kelvaris-node', version: 1, title: 'Data Source', kind: 'io', color: '#7faaf5', opacity: 1,
      glyph: 'source', inputs: [], id: 'source',
      outputs: [
        { id: 'rows', name: 'Records', type: 'list' },
        { id: 'metadata', name: 'Metadata', type: 'dictionary' },
      ],
    });
  });

  it('keeps the default table and its stored size', () => {
    expect(builtin('table')).toMatchObject({
      tableSize: { width: 344, height: 212 },
      table: { showTitle: true, rows: 3, columns: 3, rowHeights: [], columnWidths: [], cells: [] },
    });
  });

  it('reads back unchanged: the stored built-ins are what the reader returns', () => {
    for (const { definition } of systemDefinitions) expect(parseNodeDefinition(definition)).toEqual(definition);
  });

  it('cannot be changed in place', () => {
    expect(() => builtin('filter').inputs.push({ id: 'x', name: 'x', type: 'int' })).toThrow();
  });
});

describe('localizeSystemDefinition', () => {
  it('shows Chinese titles and port names in Chinese, keeping port ids', () => {
    setLanguage('zh-CN');
    const filter = localizeSystemDefinition(builtin('filter'));
    expect(filter.title).toBe('筛选记录');
    expect(portNames([...filter.inputs, ...filter.outputs])).toEqual(['记录', '上限', '条件', '结果']);
    expect(filter.inputs.map((port) => port.id)).toEqual(['rows', 'limit', 'condition']);
    expect(localizeSystemDefinition(builtin('comment')).title).toBe('Comment');
  });

  it('renames original ports and keeps names unique', () => {
    setLanguage('zh-CN');
    const packed = {
      ...builtin('math'),
      inputs: [
        { id: 'a', name: 'Value', type: 'int' as const },
        { id: 'b', name: '值', type: 'int' as const },
      ],
      originalPorts: { inputs: [{ id: 'c', name: 'Note', type: 'string' as const }], outputs: [] },
    };
    const localized = localizeSystemDefinition(packed);
    expect(portNames(localized.inputs)).toEqual(['值', '值 2']);
    expect(portNames(localized.originalPorts!.inputs)).toEqual(['说明']);
  });

  it('leaves English and user definitions as they are', () => {
    setLanguage('en');
    const filter = builtin('filter');
    expect(localizeSystemDefinition(filter)).toBe(filter);
    setLanguage('zh-CN');
    const user = { ...filter, id: 'mine' };
    expect(localizeSystemDefinition(user)).toBe(user);
  });
});
