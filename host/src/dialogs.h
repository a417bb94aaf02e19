#pragma once
#include <optional>
#include <string>
#include <vector>

// Native open and save pickers, parented to the main window. Called from
// blocking work; implementations show the dialog on the main thread and wait.
class Dialogs {
 public:
  struct Filter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot
  };

  virtual ~Dialogs() = default;
  virtual std::optional<std::string> pick_open(const std::string& title, const Filter& filter) = 0;
  // Asks before replacing an existing file.
  virtual std::optional<std::string> pick_save(const std::string& title, const Filter& filter,
                                               const std::string& suggested_name) = 0;
};
