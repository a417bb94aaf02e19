#pragma once

#include <string>
#include <string_view>

// The built-in node set as far as the host needs it: the node library edit
// command refuses writes into the built-in folder, definitions with a built-in
// id, and definitions whose title takes a built-in name. The same rules run in
// the front end; both sides check themselves against one shared fixture.
namespace system_library {

// True when id is one of the ten built-in node ids (compared exactly).
bool is_system_id(std::string_view id);

// True when key (already a name_key) is the key of a built-in title, English or Chinese.
bool is_system_name(std::string_view key);

// True when the first segment of a library path, lower-cased, is the built-in folder.
bool is_reserved_library_folder(std::string_view path);

// The comparison key of a node name: white space (Unicode White_Space and U+FEFF)
// removed at both ends, then lower-cased per character without regard to locale.
std::string name_key(std::string_view name);

}  // namespace system_library
