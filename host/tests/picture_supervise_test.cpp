// The process tree a drawing runs in, held to its limits with stand-in
// drawings: a server past one picture's processor time is asked to end that
// picture's work and goes on; anything else past a limit is ended whole.
#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>
#include <fstream>
#include <vector>

#include "picture_confine.h"
#include "picture_supervise.h"

namespace {

// What a picture may take beyond what the test program holds, which its
// forked drawing holds too.
constexpr size_t HEADROOM = size_t{64} << 20;
constexpr int64_t PICTURE_CPU_MS = 100;
// A stand-in's exit status when it was never stopped.
constexpr int NOT_STOPPED = 3;

size_t own_resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  size_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

int64_t own_cpu_ms() {
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// Spends processor time, touching `grow` more bytes of memory as it goes,
// until `asks` tells the number of the picture (when `answers`); false when
// that never came.
bool spend_until_asked(int asks, uint64_t picture, bool answers, size_t grow) {
  std::vector<char*> held;
  size_t touched = 0;
  for (int64_t until = own_cpu_ms() + 20000; own_cpu_ms() < until;) {
    uint64_t asked = 0;
    if (answers && asks >= 0 && read(asks, &asked, sizeof asked) == sizeof asked && asked == picture) {
      for (char* block : held) delete[] block;
      return true;
    }
    if (touched < grow) {
      constexpr size_t BLOCK = size_t{4} << 20;
      held.push_back(new char[BLOCK]);
      for (size_t i = 0; i < BLOCK; i += 4096) held.back()[i] = 1;
      touched += BLOCK;
    }
  }
  return false;
}

struct Case {
  const char* name;
  bool serving;
  bool answers;    // ends its picture when asked
  size_t grow;     // memory the picture takes
  int64_t cpu_ms;  // the picture's processor time
  int expected;
};

TEST(PictureSupervise, PicturesPastTheirLimits) {
  const size_t memory = own_resident_bytes() + HEADROOM;
  const Case cases[] = {
      {"a server that ends its picture goes on", true, true, 0, PICTURE_CPU_MS, 0},
      {"a server that does not end its picture is ended", true, false, 0, PICTURE_CPU_MS, picture::PAST_LIMIT},
      // Time enough that only its memory can end it, however busy the machine.
      {"a server past a picture's memory is ended", true, true, 2 * HEADROOM, 10000, picture::PAST_LIMIT},
      {"a one-shot drawing past its time is ended", false, true, 0, PICTURE_CPU_MS, picture::PAST_LIMIT},
  };
  for (const Case& c : cases) {
    auto stand_in = [&c](int asks, const std::function<void()>& begin, const std::function<void()>& end) {
      // Two pictures in turn: the second shows the drawing went on after the first.
      for (uint64_t picture = 1; picture <= 2; picture++) {
        begin();
        if (!spend_until_asked(asks, picture, c.answers, c.grow)) return NOT_STOPPED;
        end();
      }
      return 0;
    };
    int status = c.serving ? picture::supervise_turns(memory, [&](const picture::Turns& turns) {
      return stand_in(turns.asks, [&] { turns.begin(c.cpu_ms, memory); }, turns.end);
    })
                           : picture::supervise(c.cpu_ms, memory, [&](const std::function<void()>& begin) {
                               return stand_in(-1, begin, [] {});
                             });
    EXPECT_EQ(status, c.expected) << c.name;
  }
}

}  // namespace
