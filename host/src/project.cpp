#include "project.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

#include "file_formats.h"
#include "os_error.h"
#include "utf8.h"

namespace project {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

constexpr std::string_view BOM = "\xEF\xBB\xBF";

std::string_view skip_boms(std::string_view text) {
  while (text.substr(0, BOM.size()) == BOM) text.remove_prefix(BOM.size());
  return text;
}

// Deepest nesting of arrays and objects, counted without recursion; strings skipped.
int nesting_depth(std::string_view text, int stop_at) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > deepest && (deepest = depth) >= stop_at) return deepest;
    } else if (c == ']' || c == '}') depth--;
  }
  return deepest;
}

}  // namespace

std::string temporary_name() {
  static const char ALNUM[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, 61);
  std::string name = ".tmp";
  for (int i = 0; i < 6; i++) name += ALNUM[pick(rng)];
  return name;
}

namespace {

int rename_noreplace(int dirfd, const char* from, const char* to) {
  if (syscall(SYS_renameat2, dirfd, from, dirfd, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without the flag: a hard link never replaces either.
  if (linkat(dirfd, from, dirfd, to, 0) != 0) return errno;
  unlinkat(dirfd, from, 0);
  return 0;
}

}  // namespace

std::optional<json> parse_json(std::string_view text) {
  text = skip_boms(text);
  if (nesting_depth(text, MAX_JSON_DEPTH) >= MAX_JSON_DEPTH) return std::nullopt;
  try {
    return json::parse(text.begin(), text.end());
  } catch (const json::exception&) {
    return std::nullopt;  // syntax, trailing content, invalid UTF-8 or a number out of range
  }
}

namespace {

// Builds only the parts of a project that the format gate reads; ports,
// positions, notes, tables and embedded images are lexed but never stored,
// which makes validating a large project several times cheaper.
class GateSax : public nlohmann::json_sax<json> {
 public:
  json root;

  bool null() override { return add(nullptr); }
  bool boolean(bool v) override { return add(v); }
  bool number_integer(number_integer_t v) override { return add(v); }
  bool number_unsigned(number_unsigned_t v) override { return add(v); }
  bool number_float(number_float_t v, const string_t&) override { return add(v); }
  bool string(string_t& v) override { return add(std::move(v)); }
  bool binary(binary_t&) override { return add(nullptr); }
  bool start_object(std::size_t) override { return open(json::object()); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    if (skip_depth_ > 0) return true;
    if (read_by_gate(k)) key_ = std::move(k);
    else skip_next_ = true;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  static bool read_by_gate(const std::string& k) {
    static const char* const KEYS[] = {"format", "version", "templates", "id",       "nodes",   "type", "data",
                                       "title",  "kind",    "subgraph",  "templateId", "canvases", "graph"};
    for (const char* key : KEYS)
      if (k == key) return true;
    return false;
  }

  json* place(json value) {
    if (stack_.empty()) {
      root = std::move(value);
      return &root;
    }
    json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    json& slot = parent[key_];
    slot = std::move(value);
    return &slot;
  }

  bool add(json value) {
    if (skip_depth_ > 0) return true;
    if (skip_next_) {
      skip_next_ = false;
      return true;
    }
    place(std::move(value));
    return true;
  }

  bool open(json container) {
    if (skip_depth_ > 0) {
      skip_depth_++;
      return true;
    }
    if (skip_next_) {
      skip_next_ = false;
      skip_depth_ = 1;
      return true;
    }
    stack_.push_back(place(std::move(container)));
    return true;
  }

  bool close() {
    if (skip_depth_ > 0) skip_depth_--;
    else stack_.pop_back();
    return true;
  }

  std::vector<json*> stack_;
  std::string key_;
  bool skip_next_ = false;
  int skip_depth_ = 0;
};

std::optional<json> parse_for_gate(std::string_view text) {
  text = skip_boms(text);
  if (nesting_depth(text, MAX_JSON_DEPTH) >= MAX_JSON_DEPTH) return std::nullopt;
  GateSax sax;
  try {
    if (!json::sax_parse(text.begin(), text.end(), &sax)) return std::nullopt;
  } catch (const json::exception&) {
    return std::nullopt;
  }
  return std::move(sax.root);
}

}  // namespace

Status validate(std::string_view text) {
  auto value = parse_for_gate(text);
  if (!value) return "项目文件不是有效的 JSON。";
  if (auto e = file_formats::check_project(*value)) return e->fmt();
  return std::nullopt;
}

Outcome<std::string> read(const std::string& path) {
  using Result = Outcome<std::string>;
  auto text = read_file(path);
  if (!text.ok()) return Result::failure("无法读取项目：" + text.error());
  if (!utf8::valid(text.value())) return Result::failure("无法读取项目：stream did not contain valid UTF-8");
  if (auto e = validate(text.value())) return Result::failure(*e);
  return text;
}

Outcome<std::string> read_file(const std::string& path) {
  using Result = Outcome<std::string>;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Result::failure(os_error::text(errno));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      close(fd);
      return Result::failure(os_error::text(err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : dirfd_(other.dirfd_), path_(std::move(other.path_)), fd_(other.fd_) {
  other.fd_ = -1;
  other.path_.clear();
}

StagedFile::~StagedFile() { discard(); }

void StagedFile::discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!path_.empty()) unlinkat(dirfd_, path_.c_str(), 0);
  path_.clear();
}

int StagedFile::replace(const std::string& target) {
  if (renameat(dirfd_, path_.c_str(), dirfd_, target.c_str()) != 0) return errno;
  path_.clear();  // the name now belongs to the target
  close(fd_);
  fd_ = -1;
  return 0;
}

int StagedFile::create(const std::string& target) {
  if (int err = rename_noreplace(dirfd_, path_.c_str(), target.c_str())) return err;
  path_.clear();
  close(fd_);
  fd_ = -1;
  return 0;
}

Outcome<StagedFile> stage(int dirfd, const std::string& folder, std::string_view bytes, StageTexts texts) {
  using Result = Outcome<StagedFile>;
  int fd = -1;
  std::string name, shown;
  for (int attempt = 0; attempt < 65536; attempt++) {
    name = temporary_name();
    shown = folder.ends_with('/') ? folder + name : folder + "/" + name;
    fd = openat(dirfd, dirfd == AT_FDCWD ? shown.c_str() : name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) break;
  }
  if (fd < 0) {
    std::string reason = errno == EEXIST ? "too many temporary files exist at path " + os_error::quoted(folder)
                                         : os_error::at_path(errno, shown);
    return Result::failure(std::string(texts.create) + reason);
  }
  StagedFile staged(dirfd, dirfd == AT_FDCWD ? shown : name, fd);  // from here every early return deletes the file

  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Result::failure(std::string(texts.write) + os_error::at_path(errno, shown));
    }
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) return Result::failure(std::string(texts.write) + os_error::text(errno));
  return Result(std::move(staged));
}

Outcome<StagedFile> staged_write(const std::string& target, std::string_view bytes) {
  fs::path path(target);
  if (target.empty() || !path.has_filename()) return Outcome<StagedFile>::failure("无法确定项目所在的文件夹。");
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  fs::path absolute = fs::absolute(folder, ec);
  if (!ec) folder = absolute;
  return stage(AT_FDCWD, folder.string(), bytes);
}

namespace {

Status replace_with(Outcome<StagedFile> staged, const std::string& target) {
  if (!staged.ok()) return staged.error();
  if (int err = staged.value().replace(target)) return "无法保存项目：" + os_error::text(err);
  return std::nullopt;
}

Status create_with(Outcome<StagedFile> staged, const std::string& target) {
  if (!staged.ok()) return staged.error();
  if (int err = staged.value().create(target)) return "无法另存为项目：" + os_error::text(err);
  return std::nullopt;
}

}  // namespace

Status write(const std::string& target, std::string_view bytes) { return replace_with(staged_write(target, bytes), target); }

Status write_new(const std::string& target, std::string_view bytes) {
  return create_with(staged_write(target, bytes), target);
}

Status write_at(const FolderTarget& target, std::string_view bytes) {
  return replace_with(stage(target.dirfd, target.shown, bytes), target.name);
}

Status write_new_at(const FolderTarget& target, std::string_view bytes) {
  return create_with(stage(target.dirfd, target.shown, bytes), target.name);
}

Status write_existing(const std::string& target, std::string_view text) {
  if (auto e = validate(text)) return e;
  // A pipe would block the open until a reader appears; refuse it up front.
  struct stat st;
  if (stat(target.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) return "原项目路径不是可写文件。";
  int fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return "无法写入原项目文件：" + os_error::text(errno);
  if (fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    return os_error::text(err);
  }
  close(fd);
  if (!S_ISREG(st.st_mode)) return "原项目路径不是可写文件。";
  return write(target, text);
}

}  // namespace project
