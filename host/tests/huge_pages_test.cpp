#include "huge_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool on_huge_page_boundary(const void* p) { return reinterpret_cast<uintptr_t>(p) % huge_pages::PAGE == 0; }

// Whether the mapping holding `p` asks for huge pages ("hg" among its flags).
bool asks_for_huge_pages(const void* p) {
  auto at = reinterpret_cast<uintptr_t>(p);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    uintptr_t begin = 0, end = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> begin >> dash >> end && dash == '-') {
      inside = begin <= at && at < end;
    } else if (inside && line.starts_with("VmFlags:")) {
      return line.find(" hg") != std::string::npos;
    }
  }
  return false;
}

// Every way the program gets a large block: a string's or vector's reserve,
// new[] and the nothrow form the JSON parser uses. Each is written from end to
// end and freed through its own form.
TEST(HugePages, LargeBlocksStartOnAHugePageAndAskForHugePages) {
  const size_t large = huge_pages::LARGE_BLOCK + 12345;
  std::string text;
  text.reserve(large);
  std::vector<uint64_t> words;
  words.reserve(large / 8);
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[large]);
  std::unique_ptr<uint32_t[]> nothrow(new (std::nothrow) uint32_t[large / 4]);
  ASSERT_TRUE(nothrow);
  const void* blocks[] = {text.data(), words.data(), bytes.get(), nothrow.get()};
  for (const void* block : blocks) {
    EXPECT_TRUE(on_huge_page_boundary(block)) << block;
    EXPECT_TRUE(asks_for_huge_pages(block)) << block;
  }
  text.assign(large, 'x');
  words.assign(large / 8, ~uint64_t{0});
  std::fill_n(bytes.get(), large, uint8_t{7});
  std::fill_n(nothrow.get(), large / 4, 9u);
  EXPECT_EQ(text.back(), 'x');
  EXPECT_EQ(bytes[large - 1], 7);
}

// Below the threshold, and with huge pages off, blocks come from malloc as
// usual: whole and writable.
TEST(HugePages, SmallBlocksAndThePlainPathAreOrdinaryMemory) {
  std::vector<size_t> sizes = {1, 4096, huge_pages::LARGE_BLOCK - 1};
  huge_pages::enabled = false;
  sizes.push_back(huge_pages::LARGE_BLOCK * 3);
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    std::unique_ptr<char[]> block(new char[size]);
    std::fill_n(block.get(), size, 'y');
    EXPECT_EQ(block[size - 1], 'y');
  }
  huge_pages::enabled = true;
}

}  // namespace
