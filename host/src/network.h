#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dispatcher.h"

// service_request: one guarded HTTPS request to the cloud or the telemetry
// service, answered as {status, body, retryAfter} or one upper-case error code.
namespace network {

struct Service {
  std::string base_url;  // an https origin, no trailing slash
  unsigned timeout_ms;   // covers the whole exchange, connecting to the last body byte
};

struct Services {
  Service login;
  Service telemetry;
  // A PEM file of the only authorities to trust; empty trusts the system's roots.
  std::string trusted_ca_file;
};

// The services this executable was built for.
Services built_in_services();

inline constexpr std::uint64_t MAX_BODY_BYTES = 64ull * 1024 * 1024;

// The path may be sent: it stays under /api/ and cannot break the request line's framing.
bool route_allowed(std::string_view path);

// The Retry-After value passed on: every byte a TAB or visible ASCII, else nothing.
std::optional<std::string> usable_retry_after(std::string_view value);

// Starts the request on the calling thread's main context and answers exactly
// once through `done`, later, on that context. Holds no thread while it waits.
void service_request(const Services& services, const dispatcher::Call& call, dispatcher::Responder done);

}  // namespace network
