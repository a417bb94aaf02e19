// libFuzzer entry point: the input as the inside of a JSON string literal,
// decoded by every entry point on each decoding path this processor has. Any
// difference from the portable path, in the text or in the problem found,
// stops the run. Built only with clang (see host/CMakeLists.txt); the seeded
// comparison in json_text_decoding_test.cpp runs the same check under ctest.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "decoding_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using decoding_paths::Decoding;
  std::string literal = "\"" + std::string(reinterpret_cast<const char*>(data), size) + "\"";
  decoding_paths::Outcomes portable;
  {
    decoding_paths::Only only(Decoding::Portable);
    portable = decoding_paths::decode_everywhere(literal);
  }
  for (Decoding d : {Decoding::Avx2, Decoding::Avx512}) {
    if (!decoding_paths::available(d)) continue;
    decoding_paths::Only only(d);
    if (!(decoding_paths::decode_everywhere(literal) == portable)) std::abort();
  }
  return 0;
}
