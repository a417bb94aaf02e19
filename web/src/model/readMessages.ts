// Chinese source texts of the readers' failures; the interface translates them
// where they are shown (prefix texts are completed with a value and a label).
export {
  NOT_A_PROJECT_MESSAGE,
  NOT_A_NODE_MESSAGE,
  INVALID_PROJECT_VERSION_MESSAGE,
  INVALID_NODE_VERSION_MESSAGE,
  UNSUPPORTED_PROJECT_VERSION_PREFIX,
  UNSUPPORTED_NODE_VERSION_PREFIX,
} from './formats';

export const INVALID_JSON_MESSAGE = '项目文件不是有效的 JSON。';
export const INVALID_PROJECT_MESSAGE = '项目内容不完整，或包含无效的节点、端口或视图。';
export const INVALID_NODE_FILE_MESSAGE = '节点文件内容不完整，或包含无效的节点或端口。';

export const UNKNOWN_NODE_TYPE_PREFIX = '未知节点类型 ';
export const UNSUPPORTED_NODE_KIND_PREFIX = '不支持的节点类型 ';
export const UNKNOWN_PRESET_PREFIX = '项目引用了未知的预定义节点 ';

export const DUPLICATE_TEMPLATE_IDS_MESSAGE = '项目中存在重复的模板标识。';
export const DUPLICATE_CANVAS_OR_GROUP_IDS_MESSAGE = '项目中存在重复的画布或节点库分组标识。';
export const MISSING_LIBRARY_GROUP_MESSAGE = '有预定义节点引用了不存在的节点库分组。';

export const DUPLICATE_IDS_MESSAGE = '项目中存在重复的标识。';
export const MISSING_PARENT_MESSAGE = '项目中的节点引用了不存在的分组。';
export const INVALID_BOUNDARY_MESSAGE = '项目中的 Input 或 Output 接口定义无效。';
export const BOUNDARY_COUNT_MESSAGE = '每个打包节点必须包含一个 Input 和一个 Output 接口。';
export const INVALID_WIRE_MESSAGE = '项目中存在重复的连接或失效的端口引用。';
export const FRAME_CYCLE_MESSAGE = '项目中的分组存在循环嵌套。';

export const COMMENT_SIZE_MESSAGE = '说明尺寸只能用于 Comment 节点。';
export const IN_EQUALS_OUT_MESSAGE = '启用 in=out 的节点必须具有一致的输入和输出端口。';
export const DOT_PORTS_MESSAGE = 'Dot 需要各一个同类型的无名称输入和输出端口。';
export const FIXED_PORTS_TEMPLATE = '{0}需要各一个无名称的 {1} 输入和输出端口。';
export const COMMENT_NODE_LABEL = 'Comment 节点';
export const IMAGE_SETTINGS_MESSAGE = '图片设置只能用于图片节点。';
export const TABLE_DATA_MESSAGE = '表格节点与表格数据不匹配。';
export const TABLE_SIZE_MESSAGE = '表格尺寸只能用于表格节点。';
export const DUPLICATE_PORT_IDS_MESSAGE = '节点或模板中存在重复的端口标识。';
export const PACKED_PORTS_MESSAGE = '打包节点的端口与内部 Input、Output 接口不一致。';
