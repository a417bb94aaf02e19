// Compresses every file of the built front end with brotli and writes them as
// the table assets::EMBEDDED, keyed by their path inside the build folder.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: embed_assets DIST_DIR OUTPUT\n");
    return 2;
  }
  fs::path root(argv[1]);
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "embed_assets: %s holds no files\n", argv[1]);
    return 1;
  }

  std::ofstream out(argv[2], std::ios::binary);
  out << "#include \"assets.h\"\nnamespace {\n";
  std::vector<std::string> keys;
  for (size_t i = 0; i < files.size(); i++) {
    std::ifstream in(files[i], std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
    if (size == 0) size = bytes.size() + 1024;
    std::vector<uint8_t> packed(size);
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const uint8_t*>(bytes.data()), &size, packed.data())) {
      std::fprintf(stderr, "embed_assets: cannot compress %s\n", files[i].c_str());
      return 1;
    }
    out << "const unsigned char data" << i << "[] = {";
    for (size_t b = 0; b < size; b++) out << static_cast<int>(packed[b]) << (b % 32 == 31 ? ",\n" : ",");
    out << "};\n";
    keys.push_back(fs::relative(files[i], root).generic_string());
  }
  out << "}  // namespace\n\nnamespace assets {\nconst Entry EMBEDDED[] = {\n";
  for (size_t i = 0; i < files.size(); i++)
    out << "  {\"" << keys[i] << "\", data" << i << ", sizeof data" << i << "},\n";
  out << "};\nconst std::size_t EMBEDDED_COUNT = " << files.size() << ";\n}  // namespace assets\n";
  return out ? 0 : 1;
}
