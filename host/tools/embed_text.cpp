// Writes a C++ source file that holds a text file's bytes as a null-terminated array.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: embed_text INPUT SYMBOL OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "embed_text: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream out(argv[3], std::ios::binary);
  out << "extern \"C\" const char " << argv[2] << "[] = {";
  for (unsigned char c : bytes) out << static_cast<int>(c) << ',';
  out << "0};\n";
  return out ? 0 : 1;
}
