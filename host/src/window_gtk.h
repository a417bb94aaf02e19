#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "automation.h"
#include "dialogs_gtk.h"
#include "dispatcher.h"
#include "runtime.h"

// The main window with its web view, the asset scheme and the command bridge.
class MainWindow {
 public:
  MainWindow(dispatcher::Dispatcher& dispatcher, GtkDialogs& dialogs);
  GtkWindow* window() const { return GTK_WINDOW(window_); }

 private:
  static void on_asset_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_command_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  bool from_editor_page(WebKitURISchemeRequest* request) const;
  void shell_call(WebKitURISchemeRequest* request, const std::string& name, const std::string& body);

  dispatcher::Dispatcher& dispatcher_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // When the page was last reloaded after its web process ended, and how often in a row.
  gint64 last_reload_ = 0;
  int quick_reloads_ = 0;
};
