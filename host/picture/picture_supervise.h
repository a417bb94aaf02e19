#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

// Running the web engine's drawing in a process tree that ends as one.
namespace picture {

// Runs `draw` in a child process and answers its exit status. The child is
// the first process of a process namespace of its own where the system
// allows one: the engine's processes it starts are ended with it by the
// kernel, and it dies with this process however this one ends. Meanwhile the
// processor time and memory of the whole tree are summed here, and the tree
// is ended past `cpu_ms` or `memory_bytes` (PAST_LIMIT answered).
int supervise(int64_t cpu_ms, size_t memory_bytes, const std::function<int()>& draw);

}  // namespace picture
