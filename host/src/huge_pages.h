#pragma once
#include <atomic>
#include <cstddef>

// A large buffer written for the first time right after it is allocated is
// faulted in 4 KiB at a time, which on a virtual machine costs tens of
// microseconds a page: more than the work done with it (a 10 MB save's request
// body, its quick check's parser). So every block of LARGE_BLOCK bytes or more
// that operator new hands out starts on a huge-page boundary and asks for huge
// pages over its whole length, before anything is written to it: a few faults
// instead of thousands. Blocks are still freed by free(); only the pages
// written are ever taken, two MiB at a time.
namespace huge_pages {

inline constexpr size_t PAGE = size_t{2} << 20;
// From here on a block wastes at most half of itself on a last huge page.
inline constexpr size_t LARGE_BLOCK = 2 * PAGE;

// Off: large blocks come from malloc like the rest, for tests and benchmarks
// that set the two paths side by side on one machine.
extern std::atomic<bool> enabled;

}  // namespace huge_pages
