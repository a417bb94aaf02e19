#pragma once
#include <gtk/gtk.h>

#include "dialogs.h"
#include "runtime.h"

class GtkDialogs : public Dialogs {
 public:
  GtkDialogs(GlibRuntime& runtime) : runtime_(runtime) {}
  void set_parent(GtkWindow* parent) { parent_ = parent; }
  // The main window is closing: the dialog that is open answers as cancelled,
  // and any asked for later answers so at once. Main thread only.
  void dismiss();

  std::optional<std::string> pick_open(const std::string& title, const Filter& filter) override;
  std::optional<std::string> pick_save(const std::string& title, const Filter& filter,
                                       const std::string& suggested_name) override;

 private:
  std::optional<std::string> run(GtkFileChooserAction action, const std::string& title, const Filter& filter,
                                 const std::string* suggested_name);
  GlibRuntime& runtime_;
  GtkWindow* parent_ = nullptr;
  GtkNativeDialog* running_ = nullptr;
  bool dismissed_ = false;
};
