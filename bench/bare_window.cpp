// A bare WebKitGTK window, the floor the desktop benchmark sets the editor
// against: the same window size, an empty page served from a custom scheme,
// and one POST from that page, on which "ready.json" is written into the
// folder named on the command line. Built on demand (scripts/bench.sh).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::string ready_path;

constexpr const char* PAGE =
    "<!doctype html><html><head><meta charset=\"UTF-8\"><title>Bare</title></head><body><script>"
    "fetch('ipc://localhost/ready', {method: 'POST', body: '{}'});"
    "</script></body></html>";

void answer(WebKitURISchemeRequest* request, const char* type, const std::string& text) {
  GInputStream* stream = g_memory_input_stream_new_from_data(g_strdup(text.c_str()), static_cast<gssize>(text.size()), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(text.size()), type);
  g_object_unref(stream);
}

void on_page(WebKitURISchemeRequest* request, gpointer) { answer(request, "text/html", PAGE); }

void on_ready(WebKitURISchemeRequest* request, gpointer) {
  std::string text = "{\"pid\":" + std::to_string(getpid()) + ",\"version\":1}";
  std::string temporary = ready_path + ".tmp";
  if (FILE* file = std::fopen(temporary.c_str(), "w")) {
    std::fputs(text.c_str(), file);
    std::fclose(file);
    std::rename(temporary.c_str(), ready_path.c_str());
  }
  answer(request, "application/json", "true");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  ready_path = std::string(argv[1]) + "/ready.json";
  // Painted as the editor paints its page (with the CPU, its layers not
  // composited through OpenGL), so the two differ by the page alone.
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bare", on_page, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(context, "ipc", on_ready, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const char* scheme : {"bare", "ipc"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  GtkWidget* view = webkit_web_view_new();
  if (g_strcmp0(g_getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "0") != 0)
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
