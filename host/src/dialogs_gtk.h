#pragma once
#include <gtk/gtk.h>

#include <atomic>

#include "dialogs.h"
#include "runtime.h"

class GtkDialogs : public Dialogs {
 public:
  GtkDialogs(GlibRuntime& runtime) : runtime_(runtime) {}
  void set_parent(GtkWindow* parent) { parent_ = parent; }
  // The main window is closing or gone: the dialog that is open, and any box
  // it opened, answers as cancelled, and any asked for later answers so at
  // once. The parent is forgotten. Main thread only.
  void dismiss();
  // The close was called off: dialogs are shown again, over `parent`. Main thread only.
  void resume(GtkWindow* parent);

  std::optional<std::string> pick_open(const std::string& title, const Filter& filter) override;
  std::optional<std::string> pick_save(const std::string& title, const Filter& filter,
                                       const std::string& suggested_name) override;

 private:
  std::optional<std::string> run(GtkFileChooserAction action, const std::string& title, const Filter& filter,
                                 const std::string* suggested_name);
  GlibRuntime& runtime_;
  GtkWindow* parent_ = nullptr;
  GtkNativeDialog* running_ = nullptr;
  // Read by the workers that ask for dialogs: once the window is gone the
  // main loop may never run their task.
  std::atomic<bool> dismissed_ = false;
};
