#include "huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace huge_pages {

void prefer(const void* data, size_t bytes) {
  constexpr uintptr_t HUGE_PAGE = uintptr_t{2} << 20;
  uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(HUGE_PAGE - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace huge_pages
