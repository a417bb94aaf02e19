#pragma once
#include <functional>
#include <string>

#include "outcome.h"

// Reading a local picture file for the drawing queue, on a thread of GLib's
// pool: never on the main context, nor on the command workers.
namespace picture_read {

// The file's bytes, at most `limit` (a larger file is refused unread), or a
// text for the user. Called on the reading thread.
using Reader = std::function<Outcome<std::string>(const std::string& path, size_t limit)>;

using Done = std::function<void(Outcome<std::string>)>;

struct State;

// One read under way. `done` is called once, on the thread's default main
// context, unless the Read is destroyed first: its result is then dropped.
class Read {
 public:
  // An empty reader reads as media::read_image does.
  Read(std::string path, size_t limit, Reader reader, Done done);
  ~Read();
  Read(const Read&) = delete;
  Read& operator=(const Read&) = delete;

 private:
  friend struct State;
  State* state_ = nullptr;  // nothing once it has answered
};

}  // namespace picture_read
