#include "huge_pages.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace huge_pages {

std::atomic<bool> enabled{true};

namespace {

void* allocate_large(std::size_t bytes) noexcept {
  std::size_t whole = (bytes + PAGE - 1) & ~(PAGE - 1);
  if (whole < bytes) return nullptr;
  void* block = std::aligned_alloc(PAGE, whole);
  // Only a hint: the system may grant it or not, and the memory stays the same.
  if (block) madvise(block, whole, MADV_HUGEPAGE);
  return block;
}

}  // namespace

}  // namespace huge_pages

// Replaces the library's operator new, through which every other form (arrays,
// nothrow) allocates; the library's operator delete frees what this returns.
void* operator new(std::size_t bytes) {
  if (bytes >= huge_pages::LARGE_BLOCK && huge_pages::enabled.load(std::memory_order_relaxed))
    if (void* block = huge_pages::allocate_large(bytes)) return block;
  for (;;) {
    if (void* block = std::malloc(bytes ? bytes : 1)) return block;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}
