#include "file_io.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <utility>

#include "os_error.h"

namespace file_io {
namespace {

namespace fs = std::filesystem;

constexpr char ALNUM[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

}  // namespace

void (*staged_step)(const std::string& temporary) = nullptr;

namespace {

// Fills `out` from the system's random source, afresh for every name: a
// generator seeded once would make each name tell the ones after it.
void random_bytes(unsigned char* out, size_t size) {
  while (size > 0) {
    ssize_t n = getrandom(out, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // A kernel without the call: the library's device reads the same source.
      std::random_device device;
      for (; size > 0; size--) *out++ = static_cast<unsigned char>(device());
      return;
    }
    out += n;
    size -= static_cast<size_t>(n);
  }
}

struct WritesInFlight {
  std::mutex mutex;
  std::condition_variable idle;
  int count = 0;
  bool leaving = false;
};

// Never destroyed: a worker may still ask for it while the process exits.
WritesInFlight& in_flight() {
  static auto* writes = new WritesInFlight;
  return *writes;
}

}  // namespace

std::optional<WriteUnderWay> WriteUnderWay::begin() {
  WritesInFlight& writes = in_flight();
  std::lock_guard lock(writes.mutex);
  if (writes.leaving) return std::nullopt;
  writes.count++;
  return WriteUnderWay();
}

WriteUnderWay::~WriteUnderWay() {
  if (!held_) return;
  WritesInFlight& writes = in_flight();
  std::lock_guard lock(writes.mutex);
  if (--writes.count == 0) writes.idle.notify_all();
}

void finish_writes() {
  WritesInFlight& writes = in_flight();
  std::unique_lock lock(writes.mutex);
  // Refused from now, so a stream of new writes cannot hold the exit back.
  writes.leaving = true;
  writes.idle.wait(lock, [&] { return writes.count == 0; });
}

std::string temporary_name() {
  std::string name(TEMPORARY_PREFIX);
  unsigned char bytes[2 * TEMPORARY_RANDOM];
  size_t used = sizeof bytes;
  while (name.size() < TEMPORARY_PREFIX.size() + TEMPORARY_RANDOM) {
    if (used == sizeof bytes) {
      random_bytes(bytes, sizeof bytes);
      used = 0;
    }
    // Bytes from 248 = 4 * 62 up are dropped, so every character is as likely.
    unsigned char byte = bytes[used++];
    if (byte < 248) name += ALNUM[byte % 62];
  }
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

Outcome<std::string> read_bounded(int fd, size_t limit) {
  using Result = Outcome<std::string>;
  std::string out;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    if (static_cast<uint64_t>(st.st_size) > limit) return Result::failure(os_error::text(EFBIG));
    out.reserve(static_cast<size_t>(st.st_size));
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit + 1 - out.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Result::failure(os_error::text(errno));
    }
    if (n == 0) return out;
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > limit) return Result::failure(os_error::text(EFBIG));
  }
}

mode_t kind_by_path(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

bool is_special(mode_t kind) { return S_ISFIFO(kind) || S_ISSOCK(kind) || S_ISCHR(kind) || S_ISBLK(kind); }

std::optional<std::chrono::milliseconds> lease_wait_limit;

namespace {

std::chrono::milliseconds system_lease_break_time() {
  static const std::chrono::milliseconds time = [] {
    std::ifstream setting("/proc/sys/fs/lease-break-time");
    int seconds = 0;
    if (setting >> seconds && seconds >= 0) return std::chrono::milliseconds(seconds * 1000LL);
    return std::chrono::milliseconds(45'000);  // the system's default
  }();
  return time;
}

}  // namespace

OwnedFd open_without_waiting(const std::string& path, int flags) {
  using Clock = std::chrono::steady_clock;
  OwnedFd fd(open(path.c_str(), flags | O_NONBLOCK));
  if (fd || errno != EWOULDBLOCK) return fd;
  // The system has asked the lease's holder to let go; a plain open would
  // sleep until it does, or until the system ends the lease itself at its
  // lease-break time, which the last try, a little past it, then sees.
  const Clock::time_point deadline =
      Clock::now() + (lease_wait_limit ? *lease_wait_limit : system_lease_break_time() + std::chrono::seconds(1));
  Clock::duration pause = std::chrono::milliseconds(1);
  for (Clock::time_point now = Clock::now(); now < deadline; now = Clock::now()) {
    std::this_thread::sleep_for(std::min(pause, deadline - now));
    pause = std::min<Clock::duration>(pause * 2, std::chrono::milliseconds(50));
    fd.reset(open(path.c_str(), flags | O_NONBLOCK));
    if (fd || errno != EWOULDBLOCK) break;
  }
  return fd;
}

Outcome<OwnedFd> open_regular(const std::string& path) {
  using Result = Outcome<OwnedFd>;
  if (is_special(kind_by_path(path))) return Result::failure(std::string(NOT_REGULAR_FILE));
  OwnedFd fd = open_without_waiting(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  // The system's answer for a socket or a driverless device swapped in since.
  if (!fd && errno == ENXIO) return Result::failure(std::string(NOT_REGULAR_FILE));
  if (!fd) return Result::failure(os_error::text(errno));
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return Result::failure(os_error::text(errno));
  if (S_ISDIR(st.st_mode)) return Result::failure(os_error::text(EISDIR));
  if (!S_ISREG(st.st_mode)) return Result::failure(std::string(NOT_REGULAR_FILE));
  // Read as a plain open would: some network and user-space file systems
  // answer a non-blocking read of a regular file with "try again".
  int flags = fcntl(fd.get(), F_GETFL);
  if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return Result::failure(os_error::text(errno));
  return fd;
}

Outcome<std::string> read_file(const std::string& path, size_t limit) {
  auto fd = open_regular(path);
  if (!fd.ok()) return Outcome<std::string>::failure(fd.error());
  return read_bounded(fd.value().get(), limit);
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : dirfd_(other.dirfd_),
      path_(std::move(other.path_)),
      fd_(std::move(other.fd_)),
      under_way_(std::move(other.under_way_)) {
  other.path_.clear();
}

StagedFile::~StagedFile() { discard(); }

void StagedFile::discard() {
  fd_.reset();
  if (!path_.empty()) unlinkat(dirfd_, path_.c_str(), 0);
  path_.clear();
}

int StagedFile::replace(const std::string& target) {
  if (renameat(dirfd_, path_.c_str(), dirfd_, target.c_str()) != 0) return errno;
  path_.clear();  // the name now belongs to the target
  fd_.reset();
  return 0;
}

int StagedFile::create(const std::string& target) {
  if (int err = rename_noreplace(dirfd_, path_.c_str(), target.c_str())) return err;
  path_.clear();
  fd_.reset();
  return 0;
}

Outcome<StagedFile> stage(int dirfd, const std::string& folder, std::string_view bytes, StageTexts texts, bool flush) {
  using Result = Outcome<StagedFile>;
  auto under_way = WriteUnderWay::begin();
  if (!under_way) return Result::failure(std::string(texts.create) + os_error::text(ECANCELED));
  OwnedFd fd;
  std::string name, shown;
  for (int attempt = 0; attempt < 65536; attempt++) {
    name = temporary_name();
    shown = folder.ends_with('/') ? folder + name : folder + "/" + name;
    fd.reset(openat(dirfd, dirfd == AT_FDCWD ? shown.c_str() : name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    0600));
    if (fd || errno != EEXIST) break;
  }
  if (!fd) {
    std::string reason = errno == EEXIST ? "too many temporary files exist at path " + os_error::quoted(folder)
                                         : os_error::at_path(errno, shown);
    return Result::failure(std::string(texts.create) + reason);
  }
  int out = fd.get();
  StagedFile staged(dirfd, dirfd == AT_FDCWD ? shown : name, std::move(fd), std::move(*under_way));  // from here every early return deletes the file

  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(out, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Result::failure(std::string(texts.write) + os_error::at_path(errno, shown));
    }
    done += static_cast<size_t>(n);
  }
  if (flush && fsync(out) != 0) return Result::failure(std::string(texts.write) + os_error::text(errno));
  if (staged_step) staged_step(shown);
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

}  // namespace file_io
