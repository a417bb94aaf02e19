#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "picture_limits.h"
#include "picture_supervise.h"

// Drawing SVGs one after another in one engine, for the editor's drawing
// servers: the engine's start is paid once, not for every picture.
//
// Request: one line {"id":I,"box":{"width":W,"height":H},"scale":S,
// "cpuMs":C,"memory":M,"length":N} and N picture bytes. Reply: one line
// {"id":I,"status":S,"length":N} and N bytes, with "retiring":true when the
// server ends after it; S is one of picture_exit.h, and on 0 the bytes are
// the laid-out size and PNG, as the one-shot mode answers a bitmap. Only a
// request is answered; the server's end is told by its exit.
//
// Call-off: one line {"end":I}, sent while picture I is drawn. Its web
// process is ended, a fresh one started for the next picture, and I answered
// (CALLED_OFF, or whatever it came to if it was over first). A call-off of a
// picture already answered is let be.
namespace picture {

// Serves requests read from `input` until it ends (0), a request is malformed
// or a picture fails (that drawing's exit status, no reply written), or the
// server retires after a reply (0). A picture past its limit is answered
// with PAST_LIMIT, and the server goes on. It retires after
// `limits.server_pictures` pictures, or once the processor time since its
// start or the memory it holds between pictures passes the limits' share.
// With `stop_before_retry` (tests only), it waits for SIGUSR2 once a
// picture's fresh web process has started, before the picture is tried again,
// and catches SIGUSR2 only while it waits.
int serve_svgs(int input, int output, const picture_limits::Limits& limits, const Turns& turns,
               bool stop_before_retry = false);

// The picture a call-off line names; nothing when it is none.
std::optional<uint64_t> call_off(std::string_view line);

// Writes all of `bytes` to `fd`; false when it could not.
bool write_all(int fd, std::string_view bytes);

// A reply's line; `retiring` says the server ends after it.
std::string reply_line(uint64_t id, int status, size_t length, bool retiring = false);

}  // namespace picture
