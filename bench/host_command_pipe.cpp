// Answers host commands read from standard input, one per line: the command's
// name, a tab and its JSON arguments. Each answer is one line: "ok", a tab and
// the JSON value, or "error", a tab and the error text as a JSON string. Lets a
// benchmark in Node call the real command path (frame, handlers, disk).
#include <iostream>
#include <string>

#include "commands.h"
#include "dispatcher.h"

namespace {

class InlineRuntime : public dispatcher::Runtime {
 public:
  void spawn_blocking(std::function<void()> work) override { work(); }
  void post_to_main(std::function<void()> task) override { task(); }
};

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  InlineRuntime runtime;
  dispatcher::Dispatcher commands(runtime, {}, ::commands::table());
  std::string line;
  while (std::getline(std::cin, line)) {
    size_t tab = line.find('\t');
    std::string name = line.substr(0, tab);
    std::string body = tab == std::string::npos ? "" : line.substr(tab + 1);
    commands.dispatch(name, body, [](dispatcher::Reply reply) {
      if (reply.kind == dispatcher::Reply::Kind::Error)
        std::cout << "error\t" << nlohmann::json(reply.error).dump() << "\n";
      else
        std::cout << "ok\t" << reply.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    });
    std::cout.flush();
  }
  return 0;
}
