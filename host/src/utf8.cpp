#include "utf8.h"

#include <glib.h>

namespace utf8 {

bool valid(std::string_view bytes) { return g_utf8_validate_len(bytes.data(), bytes.size(), nullptr); }

std::string make_valid(std::string_view bytes) {
  gchar* fixed = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out(fixed);
  g_free(fixed);
  return out;
}

}  // namespace utf8
