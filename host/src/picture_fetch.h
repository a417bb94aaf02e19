#pragma once
#include <string>
#include <string_view>

#include "outcome.h"
#include "picture_limits.h"

// Fetching a picture an image card names by web address, as a browser fetches
// an image: a plain GET without cookies, credentials or referrer, within the
// limits' time and size.
namespace picture_fetch {

inline constexpr int MAX_REDIRECTS = 5;

// Why a fetch failed, for tests and logs.
inline constexpr std::string_view NOT_A_WEB_ADDRESS = "not an http or https address without credentials";
inline constexpr std::string_view UNREACHABLE = "the server could not be reached or broke off";
inline constexpr std::string_view NOT_SUCCESSFUL = "the server answered a status other than success";
inline constexpr std::string_view TOO_MANY_REDIRECTS = "more redirections than allowed";
inline constexpr std::string_view TOO_LARGE = "the picture is larger than allowed";
inline constexpr std::string_view TIMED_OUT = "the fetch took longer than its time limit";
inline constexpr std::string_view EMPTY = "the server sent no picture";

// The body of a successful answer, at most `limits.web_bytes`.
Outcome<std::string> fetch(std::string_view url, const picture_limits::Limits& limits);

}  // namespace picture_fetch
