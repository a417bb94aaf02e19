#include "dialogs_gtk.h"

std::optional<std::string> GtkDialogs::run(GtkFileChooserAction action, const std::string& title,
                                           const Filter& filter, const std::string* suggested_name) {
  std::optional<std::string> chosen;
  runtime_.run_on_main_and_wait([&] {
    if (dismissed_) return;
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(title.c_str(), parent_, action, nullptr, nullptr);
    GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, filter.name.c_str());
    for (const std::string& ext : filter.extensions) gtk_file_filter_add_pattern(f, ("*." + ext).c_str());
    gtk_file_chooser_add_filter(fc, f);
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
      gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
      if (suggested_name) gtk_file_chooser_set_current_name(fc, suggested_name->c_str());
    }
    running_ = GTK_NATIVE_DIALOG(chooser);
    gint response = gtk_native_dialog_run(running_);
    running_ = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
      if (gchar* name = gtk_file_chooser_get_filename(fc)) {
        chosen = name;
        g_free(name);
      }
    }
    g_object_unref(chooser);
  });
  return chosen;
}

// Hiding a running dialog makes its run return.
void GtkDialogs::dismiss() {
  dismissed_ = true;
  if (running_) gtk_native_dialog_hide(running_);
}

std::optional<std::string> GtkDialogs::pick_open(const std::string& title, const Filter& filter) {
  return run(GTK_FILE_CHOOSER_ACTION_OPEN, title, filter, nullptr);
}

std::optional<std::string> GtkDialogs::pick_save(const std::string& title, const Filter& filter,
                                                 const std::string& suggested_name) {
  return run(GTK_FILE_CHOOSER_ACTION_SAVE, title, filter, &suggested_name);
}
