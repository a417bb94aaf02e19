// Compresses every file of the built front end with brotli and writes them as
// the table assets::EMBEDDED, keyed by their path inside the build folder.
// Further folders (the test variant's test pages) are added under a prefix.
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
  if (argc < 3 || argc % 2 != 1) {
    std::fprintf(stderr, "usage: embed_assets DIST_DIR OUTPUT [PREFIX DIR]...\n");
    return 2;
  }
  // Each file with its key: its path inside its folder, under the folder's prefix.
  std::vector<std::pair<std::string, fs::path>> files;
  auto add_folder = [&](const std::string& prefix, const fs::path& root) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(root))
      if (entry.is_regular_file()) found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    for (const fs::path& file : found) files.emplace_back(prefix + fs::relative(file, root).generic_string(), file);
    return !found.empty();
  };
  if (!add_folder("", argv[1])) {
    std::fprintf(stderr, "embed_assets: %s holds no files\n", argv[1]);
    return 1;
  }
  for (int i = 3; i + 1 < argc; i += 2) add_folder(std::string(argv[i]) + "/", argv[i + 1]);

  std::ofstream out(argv[2], std::ios::binary);
  out << "#include \"assets.h\"\nnamespace {\n";
  std::vector<std::string> keys;
  for (size_t i = 0; i < files.size(); i++) {
    std::ifstream in(files[i].second, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
    if (size == 0) size = bytes.size() + 1024;
    std::vector<uint8_t> packed(size);
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const uint8_t*>(bytes.data()), &size, packed.data())) {
      std::fprintf(stderr, "embed_assets: cannot compress %s\n", files[i].second.c_str());
      return 1;
    }
    out << "const unsigned char data" << i << "[] = {";
    for (size_t b = 0; b < size; b++) out << static_cast<int>(packed[b]) << (b % 32 == 31 ? ",\n" : ",");
    out << "};\n";
    keys.push_back(files[i].first);
  }
  out << "}  // namespace\n\nnamespace assets {\nconst Entry EMBEDDED[] = {\n";
  for (size_t i = 0; i < files.size(); i++)
    out << "  {\"" << keys[i] << "\", data" << i << ", sizeof data" << i << "},\n";
  out << "};\nconst std::size_t EMBEDDED_COUNT = " << files.size() << ";\n}  // namespace assets\n";
  return out ? 0 : 1;
}
