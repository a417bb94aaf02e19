#include "capability.h"

#include <array>

namespace capability {
namespace {

struct Permission {
  std::string_view name;
  std::string_view call;  // empty: the shell's defaults, which the page never calls by name
};

constexpr std::array<Permission, 2> PERMISSIONS = {{
    {"core:default", ""},
    {"core:window:allow-set-fullscreen", SET_FULLSCREEN_CALL},
}};

}  // namespace

bool permits(std::string_view window_label, std::string_view call) {
  if (window_label != WINDOW) return false;
  for (const Permission& p : PERMISSIONS)
    if (!p.call.empty() && p.call == call) return true;
  return false;
}

}  // namespace capability
