#pragma once
#include <cstddef>

// A large buffer written for the first time right after it is allocated is
// faulted in 4 KiB at a time, which on a virtual machine costs tens of
// microseconds a page: more than the work done with the buffer. Asked for
// before that first write, huge pages make it a few faults.
namespace huge_pages {

// Asks for huge pages over the whole 2 MiB pages inside [data, data + bytes).
// Only a hint: the system may grant it or not, and the memory stays the same.
void prefer(const void* data, size_t bytes);

}  // namespace huge_pages
