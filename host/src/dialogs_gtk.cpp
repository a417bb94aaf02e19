#include "dialogs_gtk.h"

namespace {

// Whether `window` was opened over `parent`, directly or over a window that was.
bool opened_over(GtkWindow* window, GtkWindow* parent) {
  for (GtkWindow* w = gtk_window_get_transient_for(window); w; w = gtk_window_get_transient_for(w))
    if (w == parent) return true;
  return false;
}

// A box the chooser opened (its replace confirmation) runs a loop of its own,
// nested inside the chooser's: until it is answered neither the chooser's run
// nor the main loop can return, whatever was hidden or quit.
void cancel_boxes_over(GtkWindow* parent) {
  GList* windows = gtk_window_list_toplevels();
  g_list_foreach(windows, [](gpointer window, gpointer) { g_object_ref(window); }, nullptr);
  for (GList* item = windows; item; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (GTK_IS_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window)) && opened_over(window, parent))
      gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
  }
  g_list_free_full(windows, g_object_unref);
}

}  // namespace

std::optional<std::string> GtkDialogs::run(GtkFileChooserAction action, const std::string& title,
                                           const Filter& filter, const std::string* suggested_name) {
  std::optional<std::string> chosen;
  if (dismissed_) return chosen;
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

// Hiding a running dialog makes its run return, once the boxes it opened are answered.
void GtkDialogs::dismiss() {
  dismissed_ = true;
  if (running_) gtk_native_dialog_hide(running_);
  if (parent_) cancel_boxes_over(parent_);
  parent_ = nullptr;
}

void GtkDialogs::resume(GtkWindow* parent) {
  parent_ = parent;
  dismissed_ = false;
}

std::optional<std::string> GtkDialogs::pick_open(const std::string& title, const Filter& filter) {
  return run(GTK_FILE_CHOOSER_ACTION_OPEN, title, filter, nullptr);
}

std::optional<std::string> GtkDialogs::pick_save(const std::string& title, const Filter& filter,
                                                 const std::string& suggested_name) {
  return run(GTK_FILE_CHOOSER_ACTION_SAVE, title, filter, &suggested_name);
}
