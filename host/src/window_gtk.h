#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "automation.h"
#include "close_flow.h"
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
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_gdk_event(GdkEvent* event, gpointer self);
  static void on_page_asked(GObject* view, GAsyncResult* result, gpointer self);
  static void on_page_confirmed(GObject* view, GAsyncResult* result, gpointer self);
  static void on_page_left(GObject* view, GAsyncResult* result, gpointer self);
  static gboolean on_leave_limit(gpointer self);
  void request_close();
  void take(close_flow::Action action);
  void call_page(const char* body, GAsyncReadyCallback answered);
  void start_limit();
  void stop_limit();
  void close_now();
  bool from_editor_page(WebKitURISchemeRequest* request) const;
  void shell_call(WebKitURISchemeRequest* request, const std::string& name, const std::string& body);

  dispatcher::Dispatcher& dispatcher_;
  GtkDialogs& dialogs_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // Where a close stands: asking the page, the user, or leaving.
  close_flow::Flow close_;
  bool closed_ = false;
  guint leave_limit_ = 0;
  GCancellable* leaving_ = nullptr;
  // When the page was last reloaded after its web process ended, and how often in a row.
  gint64 last_reload_ = 0;
  int quick_reloads_ = 0;
};
