#pragma once
#include <optional>
#include <string>
#include <string_view>

// Just enough of the browser's URL rules for the links a comment may hold:
// telling a URL from a plain path, normalising web and mail links before they
// reach the system opener, and turning file URLs into paths. Links are
// re-serialised from their parsed parts, so the opener never sees a form whose
// host or credentials it could read differently from these checks.
namespace link_url {

// The lower-cased scheme when the text reads as an absolute URL; nothing for a
// plain path. A drive-letter path ("C:\x") reads as a URL with scheme "c".
std::optional<std::string> scheme(std::string_view text);

struct WebLink {
  std::string text;  // normalised: no credentials, lower-case host, default port dropped
  bool has_credentials = false;
};

// An http or https URL with a valid, non-empty host; nothing when it does not parse.
std::optional<WebLink> parse_web(std::string_view text);

// A URL with an opaque path (mailto), its unsafe bytes escaped.
std::string normalise_opaque(std::string_view text);

// The decoded path of a file URL; nothing when it names a host other than
// localhost, or when its decoded path holds a NUL byte.
std::optional<std::string> file_path(std::string_view text);

}  // namespace link_url
