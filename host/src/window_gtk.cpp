#include "window_gtk.h"

#include <gdk/gdkx.h>
#include <libsoup/soup.h>

#include <optional>
#include <span>
#include <string>

#include "assets.h"
#include "bridge_script.h"
#include "capability.h"
#include "json_text.h"
#include "request_body.h"

namespace {

constexpr const char* PAGE_ORIGIN = "kelvaris://localhost/";

// How long a close waits for the page to say whether it asks the user, and
// then for it to finish what it does on leaving; a page that does not answer
// by then (hung) is closed anyway. A page asking the user is given no limit.
constexpr guint LEAVE_LIMIT_MS = 2000;

// The page the window opens. The test variant may open one of its embedded
// test pages instead, named by the test that starts it.
std::string start_page() {
#ifdef KELVARIS_TEST_SERVICES
  const char* page = g_getenv("KELVARIS_TEST_PAGE");
  if (page && g_str_has_prefix(page, "test/")) return std::string(PAGE_ORIGIN) + page;
#endif
  return PAGE_ORIGIN;
}

void finish(WebKitURISchemeRequest* request, guint status, const char* content_type, std::string bytes,
            const char* csp = nullptr) {
  // The answer may be a whole project or image: handed over, not copied.
  auto* owned = new std::string(std::move(bytes));
  gsize size = owned->size();
  GBytes* data = g_bytes_new_with_free_func(owned->data(), size, [](gpointer p) { delete static_cast<std::string*>(p); },
                                            owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  if (csp) soup_message_headers_append(headers, "Content-Security-Policy", csp);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(data);
}

// A close's three calls into the page, answered by the bridge script (see bridge_script.h).
constexpr const char* PAGE_ASKS =
    "const host = window.__KELVARIS_HOST__; return Boolean(host && host.leaveAsks && host.leaveAsks());";
constexpr const char* PAGE_CONFIRMS =
    "const host = window.__KELVARIS_HOST__; return host && host.leaveConfirmed ? await host.leaveConfirmed() : true;";
constexpr const char* PAGE_LEAVES =
    "const host = window.__KELVARIS_HOST__; if (host && host.leave) await host.leave(); return true;";

// The page's answer: cancelled (the close went on without it), a boolean, or
// nothing when the page could not answer (not loaded, or its process gone).
struct PageAnswer {
  bool cancelled = false;
  std::optional<bool> value;
};

PageAnswer page_answer(GObject* view, GAsyncResult* result) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  PageAnswer answer;
  answer.cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (value && jsc_value_is_boolean(value)) answer.value = jsc_value_to_boolean(value);
  if (value) g_object_unref(value);
  g_clear_error(&error);
  return answer;
}

}  // namespace

MainWindow::MainWindow(dispatcher::Dispatcher& dispatcher, GtkDialogs& dialogs)
    : dispatcher_(dispatcher), dialogs_(dialogs) {
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "kelvaris", on_asset_request, this, nullptr);
  webkit_web_context_register_uri_scheme(context, "ipc", on_command_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const char* scheme : {"kelvaris", "ipc"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script =
      webkit_user_script_new(BRIDGE_SCRIPT, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Painted with the CPU (see main), the page gains nothing from compositing
  // its layers through OpenGL, which under a software driver holds a copy of
  // every layer in the web process: a large project's page took about 170 MiB
  // more. Only when GPU painting was asked for is the page composited.
  if (g_strcmp0(g_getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "0") != 0)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window_, "main");
  gtk_window_set_title(GTK_WINDOW(window_), "Kelvaris");
  gtk_window_set_default_size(GTK_WINDOW(window_), 1440, 900);
  GdkGeometry hints{};
  hints.min_width = 480;
  hints.min_height = 440;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  gdk_event_handler_set(on_gdk_event, this, nullptr);
  // A window destroyed from outside (a tool, a dying session) leaves requests
  // in flight on a dead window; their X errors must not turn a close into a crash.
  GdkDisplay* display = gtk_widget_get_display(window_);
  if (GDK_IS_X11_DISPLAY(display)) gdk_x11_display_error_trap_push(display);
  dialogs.set_parent(GTK_WINDOW(window_));

  webkit_web_view_load_uri(view_, start_page().c_str());
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
}

// Closing the window hides the page for good, as leaving it in a browser
// does: the page stores its draft and queues its telemetry on "pagehide", and
// that work needs the host's commands. So the window stays until the page says
// it is done, or until the limit, and only then goes. Work the page cannot
// keep (an unsaved cloud project) it may first ask the user about; only the
// user's Cancel keeps the window.
gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<MainWindow*>(self)->request_close();
  return TRUE;
}

// GTK drops a close request for a window while another window holds a grab
// (the popup of a drop-down in the page, say): the request is taken here,
// before GTK sees it. Every other event goes on to GTK as before.
void MainWindow::on_gdk_event(GdkEvent* event, gpointer self_ptr) {
  auto* self = static_cast<MainWindow*>(self_ptr);
  if (event->type == GDK_DELETE && !self->closed_ && event->any.window == gtk_widget_get_window(self->window_)) {
    self->request_close();
    return;
  }
  gtk_main_do_event(event);
}

void MainWindow::request_close() {
  take(close_.requested());
}

void MainWindow::take(close_flow::Action action) {
  using close_flow::Action;
  switch (action) {
    case Action::Nothing:
      return;
    case Action::Ask:
      // A file dialog open over the window goes with it, so the command waiting
      // on it answers and the page's own question can be answered.
      dialogs_.dismiss();
      leaving_ = g_cancellable_new();
      start_limit();
      call_page(PAGE_ASKS, on_page_asked);
      return;
    case Action::ConfirmWithoutLimit:
      stop_limit();
      call_page(PAGE_CONFIRMS, on_page_confirmed);
      return;
    case Action::LeaveWithFreshLimit:
      start_limit();
      call_page(PAGE_LEAVES, on_page_left);
      return;
    case Action::LeaveWithinLimit:
      call_page(PAGE_LEAVES, on_page_left);
      return;
    case Action::Withdraw:
      g_clear_object(&leaving_);
      // The window stays, so Open and Save as must work again.
      dialogs_.resume(GTK_WINDOW(window_));
      return;
    case Action::Close:
      close_now();
      return;
  }
}

void MainWindow::call_page(const char* body, GAsyncReadyCallback answered) {
  webkit_web_view_call_async_javascript_function(view_, body, -1, nullptr, nullptr, nullptr, leaving_, answered, this);
}

void MainWindow::start_limit() {
  stop_limit();
  leave_limit_ = g_timeout_add(LEAVE_LIMIT_MS, on_leave_limit, this);
}

void MainWindow::stop_limit() {
  if (leave_limit_) g_source_remove(leave_limit_);
  leave_limit_ = 0;
}

void MainWindow::on_page_asked(GObject* view, GAsyncResult* result, gpointer self_ptr) {
  auto* self = static_cast<MainWindow*>(self_ptr);
  auto answer = page_answer(view, result);
  if (!answer.cancelled) self->take(self->close_.asked(answer.value));
}

void MainWindow::on_page_confirmed(GObject* view, GAsyncResult* result, gpointer self_ptr) {
  auto* self = static_cast<MainWindow*>(self_ptr);
  auto answer = page_answer(view, result);
  if (!answer.cancelled) self->take(self->close_.confirmed(answer.value));
}

void MainWindow::on_page_left(GObject* view, GAsyncResult* result, gpointer self_ptr) {
  // Done or failed alike: a page that failed to answer has nothing to finish.
  auto* self = static_cast<MainWindow*>(self_ptr);
  auto answer = page_answer(view, result);
  if (!answer.cancelled) self->take(self->close_.left());
}

gboolean MainWindow::on_leave_limit(gpointer self_ptr) {
  auto* self = static_cast<MainWindow*>(self_ptr);
  self->leave_limit_ = 0;
  self->take(self->close_.limit_reached());
  return G_SOURCE_REMOVE;
}

// Also when the window is destroyed from outside (a tool, a dying session),
// with no chance for the page to finish.
void MainWindow::on_destroy(GtkWidget*, gpointer self_ptr) {
  auto* self = static_cast<MainWindow*>(self_ptr);
  self->closed_ = true;
  // A file dialog open over the window goes with it: its nested loop would
  // keep the main loop from returning, and nothing may reach the window after.
  self->dialogs_.dismiss();
  if (self->leave_limit_) g_source_remove(self->leave_limit_);
  self->leave_limit_ = 0;
  gtk_main_quit();
}

void MainWindow::close_now() {
  if (closed_) return;
  g_cancellable_cancel(leaving_);
  g_clear_object(&leaving_);
  gtk_widget_destroy(window_);
}

void MainWindow::on_asset_request(WebKitURISchemeRequest* request, gpointer) {
  std::span<const assets::Entry> entries(assets::EMBEDDED, assets::EMBEDDED_COUNT);
  auto asset = assets::resolve(entries, webkit_uri_scheme_request_get_path(request));
  if (!asset) {
    finish(request, 404, "text/plain; charset=utf-8", "Not found");
    return;
  }
  std::string csp(assets::CONTENT_SECURITY_POLICY);
  finish(request, 200, asset->content_type.c_str(), std::move(asset->bytes), asset->html ? csp.c_str() : nullptr);
}

// Commands come only from the editor page of the main window: another view,
// or a page that is not ours, gets nothing.
bool MainWindow::from_editor_page(WebKitURISchemeRequest* request) const {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (view != view_) return false;
  const char* uri = webkit_web_view_get_uri(view);
  return uri && g_str_has_prefix(uri, PAGE_ORIGIN);
}

void MainWindow::on_command_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
  auto* self = static_cast<MainWindow*>(self_ptr);
  if (!self->from_editor_page(request)) {
    finish(request, 403, "text/plain; charset=utf-8", "Commands are accepted only from the editor page");
    return;
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (g_strcmp0(method, "POST") != 0) {
    finish(request, 405, "text/plain; charset=utf-8", "Commands are sent with POST");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  gchar* unescaped = g_uri_unescape_string(path && *path == '/' ? path + 1 : (path ? path : ""), nullptr);
  std::string name = unescaped ? unescaped : "";
  g_free(unescaped);
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  auto received = request_body::read(stream, dispatcher::MAX_BODY_BYTES);
  if (stream) g_object_unref(stream);

  if (name.starts_with("shell:")) {
    self->shell_call(request, name, received.kind == request_body::Read::Kind::Whole ? received.body : "");
    return;
  }
  g_object_ref(request);
  auto respond = [request](dispatcher::Reply reply) {
    using Kind = dispatcher::Reply::Kind;
    switch (reply.kind) {
      case Kind::Json:
        finish(request, 200, "application/json", reply.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        break;
      case Kind::JsonText:
        finish(request, 200, "application/json", std::move(reply.bytes));
        break;
      case Kind::Bytes:
        finish(request, 200, "application/octet-stream", std::move(reply.bytes));
        break;
      case Kind::Error:
        finish(request, 500, "text/plain; charset=utf-8", std::move(reply.error));
        break;
    }
    g_object_unref(request);
  };
  self->dispatcher_.deliver(name, std::move(received), std::move(respond));
}

void MainWindow::shell_call(WebKitURISchemeRequest* request, const std::string& name, const std::string& body) {
  if (!capability::permits(gtk_widget_get_name(window_), name)) {
    finish(request, 500, "text/plain; charset=utf-8", name + " not allowed by the window's capability");
    return;
  }
  // shell:window.set_fullscreen {"fullscreen": bool}
  auto parsed = json_text::parse(body, json_text::LoneSurrogates::Refuse);
  nlohmann::json args = parsed ? std::move(*parsed) : nlohmann::json();
  if (!args.is_object() || !args.contains("fullscreen") || !args["fullscreen"].is_boolean()) {
    finish(request, 500, "text/plain; charset=utf-8", "invalid args `fullscreen` for " + name);
    return;
  }
  if (args["fullscreen"].get<bool>()) gtk_window_fullscreen(GTK_WINDOW(window_));
  else gtk_window_unfullscreen(GTK_WINDOW(window_));
  finish(request, 200, "application/json", "null");
}

// A page whose web process ended would leave an empty window: the editor is
// loaded again (its draft is offered in the file menu), unless it keeps ending
// within a minute of being loaded.
void MainWindow::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self_ptr) {
  auto* self = static_cast<MainWindow*>(self_ptr);
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                   ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                                                                          : "was ended";
  constexpr gint64 QUICK = 60 * G_USEC_PER_SEC;
  constexpr int MOST_QUICK_RELOADS = 3;
  gint64 now = g_get_monotonic_time();
  self->quick_reloads_ = now - self->last_reload_ < QUICK ? self->quick_reloads_ + 1 : 1;
  if (self->quick_reloads_ > MOST_QUICK_RELOADS) {
    g_printerr("Kelvaris: the editor page's web process %s again; it is not loaded again\n", why);
    return;
  }
  g_printerr("Kelvaris: the editor page's web process %s; loading the editor again\n", why);
  self->last_reload_ = now;
  webkit_web_view_load_uri(view, PAGE_ORIGIN);
}

// The web view shows the editor page and nothing else: links open through
// their own command, never by navigating the window.
gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && g_str_has_prefix(uri, PAGE_ORIGIN)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}
