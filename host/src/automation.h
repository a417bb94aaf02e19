#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outcome.h"

// A claimed request: its id and its plan as JSON text, "null" when the file
// is not one JSON value. The text goes to the front end as it was written.
// A request too large to read comes with the reason instead, so the front end
// still answers it and its driver is not left waiting.
struct AutomationRequest {
  std::string id;
  std::string plan;
  std::optional<std::string> refused;

  // The answer of automation_next: {"id": ..., "plan": ...}, and "refused"
  // with its reason when the request was not read.
  std::string json_text() const;
};

// The folder through which an outside driver steers the editor: requests are
// claimed by renaming them, replies written atomically under their final name.
class AutomationDirectory {
 public:
  AutomationDirectory() = default;
  explicit AutomationDirectory(std::string path) : path_(std::move(path)) {}

  // The first "--automation" and the argument after it; off when that is not a
  // usable directory (missing, not a folder, not ours, writable by others).
  static AutomationDirectory from_args(const std::vector<std::string>& args);

  bool enabled() const { return path_.has_value(); }
  const std::string& path() const { return *path_; }

  Outcome<bool> ready() const;                  // automation_ready
  Outcome<std::optional<AutomationRequest>> next() const;  // automation_next
  Failure finish(const std::string& request_id, const nlohmann::json& result) const;
  void close() const;                           // exit: remove the ready marker

  static bool is_request_id(std::string_view id);

  // A request file larger than this is claimed but not read: it comes back
  // refused with TOO_LARGE_MESSAGE.
  static constexpr size_t MAX_REQUEST_BYTES = size_t{64} << 20;
  static constexpr std::string_view TOO_LARGE_MESSAGE = "自动化请求超过 64 MiB，未读取。";

 private:
  std::optional<std::string> path_;
};
