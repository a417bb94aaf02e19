#pragma once
#include <sys/types.h>

#include <cstdint>

#include "picture_exit.h"
#include "picture_limits.h"

// How the drawing program holds itself, and every process it starts, to the
// editor's limits.
namespace picture {

// Dies with the editor: the kernel ends the program when its parent goes, and
// a program whose parent already went (`parent` > 0 and not its parent) ends
// here at once. False then.
bool follow_parent(pid_t parent);

// Lowers the processor and core limits (inherited by whatever the program
// starts) and arms a timer on the program's own processor time that
// ends it with PAST_LIMIT. False when a limit cannot be set.
bool confine(int64_t cpu_ms);

// Lowers the data and file limits for a decoder in this process. Not for the
// web engine: it reserves far more address space than it uses and shares its
// drawing buffers through memory files, so it is held to its memory by
// `usage` instead.
bool limit_decoding(size_t memory_bytes);

// The processor time and memory (private and shared, not mapped files) of
// processes, read from /proc by walking down the tree from this process, so
// that what else runs on the machine costs nothing here.
struct Usage {
  int64_t cpu_ms = 0;
  size_t memory_bytes = 0;
  int processes = 0;  // descendants counted
};
// This process and every process it started.
Usage usage();
// Every process this one started, not itself: what a supervisor spends
// watching is not the drawing's.
Usage descendants_usage();

// Ends every descendant with SIGKILL, deepest first.
void kill_descendants();

}  // namespace picture
