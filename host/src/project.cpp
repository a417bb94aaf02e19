#include "project.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <future>
#include <random>
#include <system_error>
#include <thread>
#include <utility>

#include "file_formats.h"
#include "os_error.h"
#include "utf8.h"

namespace project {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view TEMPORARY_PREFIX = ".tmp";
constexpr size_t TEMPORARY_RANDOM = 6;
constexpr char ALNUM[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

}  // namespace

std::string temporary_name() {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, 61);
  std::string name(TEMPORARY_PREFIX);
  for (size_t i = 0; i < TEMPORARY_RANDOM; i++) name += ALNUM[pick(rng)];
  return name;
}

bool is_temporary_name(std::string_view name) {
  if (name.size() != TEMPORARY_PREFIX.size() + TEMPORARY_RANDOM || !name.starts_with(TEMPORARY_PREFIX)) return false;
  name.remove_prefix(TEMPORARY_PREFIX.size());
  return name.find_first_not_of(ALNUM) == std::string_view::npos;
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

// The multi-byte members of the leading space in UTF-8; U+2000 to U+200A,
// E2 80 80 to E2 80 8A, are matched as a range.
constexpr std::string_view WIDE_SPACES[] = {
    "\xC2\xA0",      // U+00A0 no-break space
    "\xE1\x9A\x80",  // U+1680 ogham space mark
    "\xE2\x80\xA8",  // U+2028 line separator
    "\xE2\x80\xA9",  // U+2029 paragraph separator
    "\xE2\x80\xAF",  // U+202F narrow no-break space
    "\xE2\x81\x9F",  // U+205F medium mathematical space
    "\xE3\x80\x80",  // U+3000 ideographic space
    json_text::BOM,  // U+FEFF
};

size_t leading_space_length(std::string_view text) {
  auto b = static_cast<unsigned char>(text.front());
  if ((b >= 0x09 && b <= 0x0D) || b == 0x20) return 1;
  if (b < 0xC2) return 0;
  if (text.size() >= 3 && text.starts_with("\xE2\x80") && static_cast<unsigned char>(text[2]) >= 0x80 &&
      static_cast<unsigned char>(text[2]) <= 0x8A)
    return 3;
  for (std::string_view space : WIDE_SPACES)
    if (text.starts_with(space)) return space.size();
  return 0;
}

}  // namespace

std::string_view skip_leading_space(std::string_view text) {
  while (!text.empty()) {
    size_t length = leading_space_length(text);
    if (length == 0) break;
    text.remove_prefix(length);
  }
  return text;
}

std::optional<nlohmann::json> parse_json(std::string_view text) {
  return json_text::parse(skip_leading_space(text), json_text::LoneSurrogates::Keep);
}

namespace {

struct OpenFile {
  int fd;
  ~OpenFile() {
    if (fd >= 0) close(fd);
  }
};

// The replaced file's blocks are freed when its last descriptor closes, which
// on a file system that discards freed blocks takes milliseconds per 10 MB:
// that happens after the answer, on a thread of its own.
void close_later(int fd) {
  try {
    std::thread([fd] { close(fd); }).detach();
  } catch (const std::system_error&) {
    close(fd);
  }
}

// Most projects pass the quick gate. Any other text is read exactly, keeping
// only the members the format rules read: the rest is checked against the
// grammar and dropped, so even a very large project needs little memory.
Failure validate_text(std::string_view text, bool padded) {
  text = skip_leading_space(text);
  if (text.size() <= QUICK_GATE_BYTES && file_formats::project_passes_quickly(text, padded)) return std::nullopt;
  auto tree = json_text::parse_tree(text, file_formats::read_by_rules);
  if (!tree) return "项目文件不是有效的 JSON。";
  if (auto e = file_formats::check_project(*tree)) return e->fmt();
  return std::nullopt;
}

}  // namespace

Failure validate(std::string_view text) { return validate_text(text, false); }

Outcome<std::string> read(const std::string& path) {
  using Result = Outcome<std::string>;
  auto text = read_file(path, MAX_PROJECT_BYTES);
  if (!text.ok()) return Result::failure("无法读取项目：" + text.error());
  if (!utf8::valid(text.value())) return Result::failure("无法读取项目：stream did not contain valid UTF-8");
  if (auto e = validate(text.value())) return Result::failure(*e);
  return text;
}

Outcome<std::string> read_file(const std::string& path, size_t limit) {
  using Result = Outcome<std::string>;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Result::failure(os_error::text(errno));
  std::string out;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    if (static_cast<uint64_t>(st.st_size) > limit) {
      close(fd);
      return Result::failure(os_error::text(EFBIG));
    }
    out.reserve(static_cast<size_t>(st.st_size));
  }
  // A file that grows meanwhile, or one without a size (a device, a pipe),
  // is still cut off one byte past the limit.
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit + 1 - out.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      close(fd);
      return Result::failure(os_error::text(err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > limit) {
      close(fd);
      return Result::failure(os_error::text(EFBIG));
    }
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

Outcome<StagedFile> stage(int dirfd, const std::string& folder, std::string_view bytes, StageTexts texts, bool flush) {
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
  if (flush && fsync(fd) != 0) return Result::failure(std::string(texts.write) + os_error::text(errno));
  return Result(std::move(staged));
}

Outcome<StagedFile> staged_write(const std::string& target, std::string_view bytes, bool flush) {
  fs::path path(target);
  if (target.empty() || !path.has_filename()) return Outcome<StagedFile>::failure("无法确定项目所在的文件夹。");
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  fs::path absolute = fs::absolute(folder, ec);
  if (!ec) folder = absolute;
  return stage(AT_FDCWD, folder.string(), bytes, {}, flush);
}

namespace {

Failure replace_with(Outcome<StagedFile> staged, const std::string& target) {
  if (!staged.ok()) return staged.error();
  if (int err = staged.value().replace(target)) return "无法保存项目：" + os_error::text(err);
  return std::nullopt;
}

Failure create_with(Outcome<StagedFile> staged, const std::string& target) {
  if (!staged.ok()) return staged.error();
  if (int err = staged.value().create(target)) return "无法另存为项目：" + os_error::text(err);
  return std::nullopt;
}

}  // namespace

Failure write(const std::string& target, std::string_view bytes) { return replace_with(staged_write(target, bytes), target); }

Failure write_transient(const std::string& target, std::string_view bytes) {
  return replace_with(staged_write(target, bytes, false), target);
}

Failure write_new(const std::string& target, std::string_view bytes) {
  return create_with(staged_write(target, bytes), target);
}

Failure write_at(const FolderTarget& target, std::string_view bytes) {
  return replace_with(stage(target.dirfd, target.shown, bytes), target.name);
}

Failure write_new_at(const FolderTarget& target, std::string_view bytes) {
  return create_with(stage(target.dirfd, target.shown, bytes), target.name);
}

Failure write_existing(const std::string& target, const std::string& text) {
  // The text is checked while its copy is staged beside the target, so a large
  // project costs about what its bytes take to reach the disk. The target is
  // opened only once the check passed, and nothing replaces it before both
  // are done; on any failure the staged copy is deleted. A text the frame
  // decoded in place keeps the rest of its buffer after it: the check may read past its end.
  bool padded = text.capacity() - text.size() >= 64;
  auto run_check = [&text, padded] { return validate_text(text, padded); };
  std::future<Failure> check;
  try {
    check = std::async(std::launch::async, run_check);
  } catch (const std::system_error&) {
    check = std::async(std::launch::deferred, run_check);
  }
  auto staged = staged_write(target, text);
  if (auto invalid = check.get()) return invalid;

  // A pipe would block the open until a reader appears; refuse it up front.
  struct stat st;
  if (stat(target.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) return "原项目路径不是可写文件。";
  // Held open until the new file is in place: see close_later.
  OpenFile old_file{open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC)};
  if (old_file.fd < 0) return "无法写入原项目文件：" + os_error::text(errno);
  if (fstat(old_file.fd, &st) != 0) return os_error::text(errno);
  if (!S_ISREG(st.st_mode)) return "原项目路径不是可写文件。";
  if (!staged.ok()) return staged.error();
  if (int err = staged.value().replace(target)) return "无法保存项目：" + os_error::text(err);
  close_later(std::exchange(old_file.fd, -1));
  return std::nullopt;
}

}  // namespace project
