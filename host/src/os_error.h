#pragma once
#include <string>
#include <string_view>

namespace os_error {

// "No such file or directory (os error 2)": the system's description and number,
// the form every host message that carries an operating-system reason uses.
std::string text(int err);

// The reason of a failure on a named file: text(err) + " at path " + quoted(path).
std::string at_path(int err, std::string_view path);

// A path in double quotes, with quotes, backslashes and control characters escaped.
std::string quoted(std::string_view path);

}  // namespace os_error
