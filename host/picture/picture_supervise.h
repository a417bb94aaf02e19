#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "picture_limits.h"

// Running a drawing (a bitmap's decoders, or the web engine serving SVGs) in
// a process tree that ends as one.
namespace picture {

// The processor time the drawing's libraries and engine may take to start,
// before the picture's own work is counted: the same for every picture, as
// none of its bytes are read by then (the shared table's drawStartMs).
inline constexpr int64_t START_CPU_MS = picture_limits::Limits{}.start_ms;


// Runs `draw`, one picture's drawing, in a child process and answers its
// exit status. The child is the first process of a process namespace of its
// own where the system allows one: the processes it starts are ended with it
// by the kernel, and it dies with this process however this one ends.
// Meanwhile the processor time and memory of the whole tree are summed here,
// and the tree is ended (PAST_LIMIT answered) past `memory_bytes`, past
// START_CPU_MS before the drawing calls `begin`, or past `cpu_ms` more after
// it.
int supervise(int64_t cpu_ms, size_t memory_bytes, const std::function<int(const std::function<void()>& begin)>& draw);

// How a drawing that serves one picture after another tells the supervisor
// of each: `begin` as the picture's work starts, with its processor time and
// memory; `end` once the picture's work has ended. Between pictures the
// engine may spend at most START_CPU_MS more, and the memory limit is
// `memory_bytes`. A picture past its processor time is not the server's end:
// the number of that picture (counted from 1 by `begin`) is written to
// `asks`, and the drawing has SERVER_END_PICTURE_MS to end that picture's
// work and call `end`; past that, or past the memory limit, the tree is
// ended.
struct Turns {
  std::function<void(int64_t cpu_ms, size_t memory_bytes)> begin;
  std::function<void()> end;
  int asks = -1;  // non-blocking; uint64_t picture numbers
};
int supervise_turns(size_t memory_bytes, const std::function<int(const Turns& turns)>& draw);

}  // namespace picture
