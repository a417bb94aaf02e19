#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "outcome.h"
#include "picture_limits.h"

// Fetching a picture an image card names by web address, as a browser fetches
// an image: a plain GET without cookies, credentials or referrer, within the
// limits' time and size. Asynchronous on the thread's default main context:
// no thread waits for a server.
namespace picture_fetch {

// Why a fetch failed, for tests and logs.
inline constexpr std::string_view NOT_A_WEB_ADDRESS = "not an http or https address without credentials";
inline constexpr std::string_view UNREACHABLE = "the server could not be reached or broke off";
inline constexpr std::string_view NOT_SUCCESSFUL = "the server answered a status other than success";
inline constexpr std::string_view TOO_MANY_REDIRECTS = "more redirections than allowed";
inline constexpr std::string_view TOO_LARGE = "the picture is larger than allowed";
inline constexpr std::string_view TIMED_OUT = "the fetch took longer than its time limit";
inline constexpr std::string_view EMPTY = "the server sent no picture";

// The body of a successful answer, at most `limits.web_bytes`, or a reason.
using Done = std::function<void(Outcome<std::string>)>;

struct State;

// One fetch under way. `done` is called once, on the main context, unless
// the Fetch is destroyed first: that calls the fetch off.
class Fetch {
 public:
  Fetch(std::string_view url, const picture_limits::Limits& limits, Done done);
  ~Fetch();
  Fetch(const Fetch&) = delete;
  Fetch& operator=(const Fetch&) = delete;

 private:
  friend struct State;
  State* state_ = nullptr;  // nothing once it has answered
};

}  // namespace picture_fetch
