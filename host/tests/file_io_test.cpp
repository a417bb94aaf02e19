#include "file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "owned_fd.h"
#include "test_support.h"

namespace {

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

int open_null() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

const std::string TOO_LARGE = "File too large (os error 27)";

// A descriptor that yields `bytes` and then its end: a regular file, which
// has a size, or a pipe, which has none and is read until it ends.
enum class Source { File, Pipe };

struct Readable {
  OwnedFd fd;
  std::thread writer;
  ~Readable() {
    if (writer.joinable()) writer.join();
  }
};

void open_readable(Readable& out, Source source, const std::string& bytes, const TempDir& dir) {
  if (source == Source::File) {
    write_text(dir.file("data"), bytes);
    out.fd.reset(open(dir.file("data").c_str(), O_RDONLY | O_CLOEXEC));
    return;
  }
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  out.fd.reset(ends[0]);
  // The reader takes every byte written (at most one past its limit), so the
  // writer never meets a closed pipe.
  out.writer = std::thread([write_end = OwnedFd(ends[1]), &bytes]() mutable {
    for (size_t done = 0; done < bytes.size();) {
      ssize_t n = write(write_end.get(), bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    write_end.reset();  // the reader's end of the stream
  });
}

}  // namespace

TEST(OwnedFd, ClosesItsDescriptorWhenItGoes) {
  int fd = open_null();
  ASSERT_GE(fd, 0);
  {
    OwnedFd owned(fd);
    EXPECT_TRUE(owned);
    EXPECT_EQ(owned.get(), fd);
  }
  EXPECT_FALSE(is_open(fd));
}

TEST(OwnedFd, MovesHandTheDescriptorOver) {
  int a = open_null(), b = open_null();
  OwnedFd first(a);
  OwnedFd second(std::move(first));
  EXPECT_FALSE(first);
  EXPECT_EQ(second.get(), a);
  first = OwnedFd();  // an empty owner going closes nothing
  EXPECT_TRUE(is_open(a));

  OwnedFd third(b);
  third = std::move(second);  // what third held closes; a is third's now
  EXPECT_FALSE(is_open(b));
  EXPECT_FALSE(second);
  EXPECT_EQ(third.get(), a);
  EXPECT_TRUE(is_open(a));
  third.reset();
  EXPECT_FALSE(is_open(a));
}

TEST(OwnedFd, AReleasedDescriptorStaysOpen) {
  int fd = open_null();
  {
    OwnedFd owned(fd);
    owned.reset(fd);  // holding the same descriptor again does not close it
    EXPECT_TRUE(is_open(fd));
    EXPECT_EQ(owned.release(), fd);
    EXPECT_FALSE(owned);
  }
  EXPECT_TRUE(is_open(fd));
  close(fd);
}

TEST(ReadBounded, ReadsUpToTheLimitAndRefusesOneByteMore) {
  struct Case {
    size_t limit;
    Source source;
  };
  // A small limit, and one past the reader's chunk so the cut falls mid-stream.
  const Case cases[] = {{10, Source::File}, {10, Source::Pipe}, {200'001, Source::File}, {200'001, Source::Pipe}};
  for (const Case& c : cases) {
    for (size_t size : {c.limit - 1, c.limit, c.limit + 1}) {
      SCOPED_TRACE("limit " + std::to_string(c.limit) + ", " + std::to_string(size) + " bytes from a " +
                   (c.source == Source::File ? "file" : "pipe"));
      TempDir dir;
      std::string bytes(size, '\0');
      for (size_t i = 0; i < size; i++) bytes[i] = static_cast<char>('a' + i % 26);
      Readable readable;
      open_readable(readable, c.source, bytes, dir);
      ASSERT_TRUE(readable.fd);
      auto read = file_io::read_bounded(readable.fd.get(), c.limit);
      if (size <= c.limit) {
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(read.value(), bytes);
      } else {
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error(), TOO_LARGE);
      }
    }
  }
}

TEST(ReadBounded, AFolderInPlaceOfAFileAnswersTheSystemsReason) {
  TempDir dir;
  OwnedFd folder(open(dir.path().c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(folder);
  auto read = file_io::read_bounded(folder.get(), 100);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "Is a directory (os error 21)");
  EXPECT_EQ(file_io::read_file(dir.path(), 100).error(), "Is a directory (os error 21)");
}

TEST(ReadFile, RefusesAnythingButARegularFileWithoutWaiting) {
  TempDir dir;
  const std::string pipe = dir.file("pipe"), held = dir.file("held pipe"), socket_path = dir.file("socket");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(held.c_str(), 0600), 0);
  std::filesystem::create_symlink(pipe, dir.file("link to pipe"));
  // A writer holds this one open and writes nothing: the open would not wait, the read would.
  OwnedFd writer(open(held.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(writer);
  OwnedFd socket = bound_socket(socket_path);
  ASSERT_TRUE(socket);

  struct Case {
    std::string path;
    std::function<void()> release;
  };
  const Case cases[] = {
      {pipe, [&] { release_pipe(pipe); }},
      {dir.file("link to pipe"), [&] { release_pipe(pipe); }},
      {held, [&] { writer.reset(); }},
      {socket_path, [] {}},
      {"/dev/null", [] {}},  // read as an empty file until now
      {"/dev/zero", [] {}},
  };
  for (const Case& c : cases) {
    auto read = answer_without_waiting([&] { return file_io::read_file(c.path, 100); }, c.release);
    ASSERT_TRUE(read) << c.path << ": still waiting for a writer";
    EXPECT_FALSE(read->ok()) << c.path;
    if (!read->ok()) EXPECT_EQ(read->error(), file_io::NOT_REGULAR_FILE) << c.path;
  }

  // A regular file, also through a link, reads as before, from a descriptor that waits as a plain one does.
  write_text(dir.file("data"), "bytes");
  std::filesystem::create_symlink(dir.file("data"), dir.file("link to data"));
  for (const std::string& path : {dir.file("data"), dir.file("link to data")}) {
    EXPECT_EQ(file_io::read_file(path, 100).value(), "bytes") << path;
    auto opened = file_io::open_regular(path);
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(fcntl(opened.value().get(), F_GETFL) & O_NONBLOCK, 0);
  }
}

TEST(TemporaryName, HasTheEditorsFormAndDoesNotRepeat) {
  std::set<std::string> names;
  for (int i = 0; i < 10000; i++) {
    std::string name = file_io::temporary_name();
    ASSERT_TRUE(file_io::is_temporary_name(name)) << name;
    names.insert(std::move(name));
  }
  EXPECT_EQ(names.size(), 10000u);
}

// Names must not be guessable from one another, as they are when they come
// from a generator seeded with one 32-bit word: among 2^18 threads seeding
// one each, two seeds meet with a probability of 1 - e^-8, and then so do
// their first names. Drawn from the system's random source, two of these
// names meet about once in 2^36 runs.
TEST(TemporaryName, ThreadsDoNotRepeatEachOthersNames) {
  constexpr size_t THREADS = size_t{1} << 18;
  std::vector<std::string> first(THREADS);
  for (std::string& name : first) std::thread([&name] { name = file_io::temporary_name(); }).join();
  std::sort(first.begin(), first.end());
  auto repeated = std::adjacent_find(first.begin(), first.end());
  EXPECT_EQ(repeated, first.end()) << *repeated;
}
