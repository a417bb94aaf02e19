#include "picture_svg.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <utility>
#include <vector>


namespace picture {
namespace {

constexpr const char* SCHEME = "picture";
// What the view shows between drawings: nothing of the last picture.
constexpr const char* BLANK = "picture://blank/";
// The page: the picture laid out as a card lays it out, and nothing else.
// The content policy keeps the page to its own picture whatever it holds.
std::string page_html(Size box, const std::string& picture) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>"
         "html,body{margin:0;padding:0;background:transparent;overflow:hidden}"
         "#box{display:flex;align-items:center;justify-content:center;overflow:hidden;width:" +
         std::to_string(box.width) + "px;height:" + std::to_string(box.height) +
         "px}"
         "img{display:block;max-width:100%;max-height:100%;object-fit:contain}"
         "</style></head><body><div id=\"box\"><img id=\"picture\" src=\"" +
         picture + "\"></div></body></html>";
}

struct Drawing {
  // Each drawing's page and picture have addresses of their own, so no cache
  // of the engine answers one picture with another.
  std::string page;
  std::string picture;
  std::string_view bytes;
  Size box;
  double scale = 1;
  const picture_limits::Limits* limits = nullptr;

  WebKitWebView* view = nullptr;
  GMainLoop* loop = nullptr;
  SvgDrawing result;

  Size shown;      // the img's laid-out CSS size in the box
  Pixels pixels;   // of the PNG
  double zoom = 1; // device pixels per CSS pixel when snapshotted
  bool ended = false;
  bool asked = false;              // ended on purpose, its web process with it
  bool web_process_ended = false;  // its web process died unasked
  bool at_memory = false;          // killed by the engine at its memory limit

  void end(SvgEnd how, std::string answer_text = {}) {
    if (ended) return;
    ended = true;
    result = {how, std::move(answer_text)};
    g_main_loop_quit(loop);
  }
};

// The view and its engine, started once and kept for every drawing.
struct Engine {
  WebKitWebContext* context = nullptr;
  WebKitWebView* keeper = nullptr;
  GtkWidget* window = nullptr;  // of the drawing under way
  WebKitWebView* view = nullptr;
  Drawing* current = nullptr;  // the drawing under way, if any
  GMainLoop* starting = nullptr;  // while the engine's web process starts
  bool start_ended = false;       // that process ended while starting
  bool lost = false;              // that process ended between pictures
  unsigned long serial = 0;
};

void started(Engine* engine) {
  if (engine->starting) g_main_loop_quit(engine->starting);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  auto* drawing = static_cast<Engine*>(data)->current;
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  std::string body;
  const char* type = nullptr;
  if (uri == BLANK) {
    type = "text/html";
  } else if (!drawing || drawing->ended) {
    drawing = nullptr;
  } else if (uri == drawing->page) {
    body = page_html(drawing->box, drawing->picture);
    type = "text/html";
  } else if (uri == drawing->picture) {
    body = std::string(drawing->bytes);
    type = "image/svg+xml";
  }
  if (!type) {
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not served");
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  // The stream owns the body, which the engine may read after the drawing
  // ended: one copy of a large picture, not two.
  auto* owned = new std::string(std::move(body));
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                                       [](gpointer text) { delete static_cast<std::string*>(text); }, owned);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(owned->size()));
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy",
                              "default-src 'none'; img-src picture:; style-src 'unsafe-inline'");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

// Only the page itself is ever navigated to.
gboolean decide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    Drawing* drawing = static_cast<Engine*>(data)->current;
    if (g_strcmp0(uri, BLANK) == 0 || (drawing && drawing->page == uri)) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* engine = static_cast<Engine*>(data);
  if (engine->starting) engine->start_ended = true;
  started(engine);
  // Killed at its memory limit, at the processor limit it inherited, or
  // crashed. A load or script it fails may have ended the drawing first, in
  // the same dispatch: the death is told all the same.
  Drawing* drawing = engine->current;
  if (!drawing && !engine->starting) engine->lost = true;
  if (!drawing || drawing->asked) return;
  drawing->web_process_ended = true;
  drawing->at_memory = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT;
  drawing->end(SvgEnd::failed);
}

// Ends the drawing under way with its web process, which ends nothing else
// of the server; false when none was under way.
bool end_drawing(Engine* engine, SvgEnd how) {
  Drawing* drawing = engine->current;
  if (!drawing || drawing->ended) return false;
  // Ended first: the process's end fails the load under way.
  drawing->asked = true;
  drawing->end(how);
  webkit_web_view_terminate_web_process(drawing->view);
  return true;
}

// The supervisor's word that a picture is past its processor time. A word
// about a picture already over is let be.
gboolean end_picture(gint fd, GIOCondition, gpointer data) {
  auto* engine = static_cast<Engine*>(data);
  uint64_t number = 0;
  while (read(fd, &number, sizeof number) == static_cast<ssize_t>(sizeof number))
    if (number == engine->serial) end_drawing(engine, SvgEnd::past_limit);
  return G_SOURCE_CONTINUE;
}

// The JSON array a script answered; nothing when it threw or answered otherwise.
std::optional<std::vector<double>> numbers(WebKitWebView* view, GAsyncResult* result) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value = webkit_web_view_call_async_javascript_function_finish(view, result, &error);
  if (!value || !jsc_value_is_array(value)) return std::nullopt;
  std::vector<double> out;
  for (int i = 0;; i++) {
    g_autoptr(JSCValue) item = jsc_value_object_get_property_at_index(value, i);
    if (jsc_value_is_undefined(item)) break;
    if (!jsc_value_is_number(item)) return std::nullopt;
    out.push_back(jsc_value_to_double(item));
  }
  return out;
}

void run(Drawing* drawing, const std::string& script, GAsyncReadyCallback done) {
  webkit_web_view_call_async_javascript_function(drawing->view, script.data(), static_cast<gssize>(script.size()),
                                                 nullptr, nullptr, nullptr, nullptr, done, drawing);
}

void snapshotted(GObject* source, GAsyncResult* result, gpointer data) {
  auto* drawing = static_cast<Drawing*>(data);
  g_autoptr(GError) error = nullptr;
  cairo_surface_t* shot = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!shot) return drawing->end(SvgEnd::failed);
  // The document at the zoom: a shot of another size was laid out at another.
  auto near = [](int got, double wanted) { return std::abs(got - wanted) <= 1; };
  if (!near(cairo_image_surface_get_width(shot), drawing->shown.width * drawing->zoom) ||
      !near(cairo_image_surface_get_height(shot), drawing->shown.height * drawing->zoom)) {
    cairo_surface_destroy(shot);
    return drawing->end(SvgEnd::failed);
  }
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, drawing->pixels.width, drawing->pixels.height);
  cairo_t* cr = cairo_create(surface);
  // The document is the img's box at the zoom; it is fitted to the PNG's
  // pixels, which rounding may leave a pixel apart.
  cairo_scale(cr, drawing->pixels.width / (drawing->shown.width * drawing->zoom),
              drawing->pixels.height / (drawing->shown.height * drawing->zoom));
  cairo_set_source_surface(cr, shot, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  bool painted = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_destroy(shot);
  std::string png;
  auto append = [](void* closure, const unsigned char* bytes, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(bytes), length);
    return CAIRO_STATUS_SUCCESS;
  };
  painted = painted && cairo_surface_write_to_png_stream(surface, append, &png) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!painted) return drawing->end(SvgEnd::failed);
  drawing->end(SvgEnd::drawn, answer(drawing->shown, png));
}

// The document laid out at the zoom, the img at its corner: the zoom went to
// the web process before the script that forced the layout.
void laid_out(GObject* source, GAsyncResult* result, gpointer data) {
  auto* drawing = static_cast<Drawing*>(data);
  auto got = numbers(WEBKIT_WEB_VIEW(source), result);
  auto near = [](double a, double b) { return std::abs(a - b) < 0.5; };
  if (!got || got->size() != 4 || !near((*got)[0], 0) || !near((*got)[1], 0) ||
      !near((*got)[2], drawing->shown.width) || !near((*got)[3], drawing->shown.height))
    return drawing->end(SvgEnd::failed);
  // The snapshot paints the document afresh at its size; the view itself
  // stays a pixel, so the engine never paints the picture for a screen.
  webkit_web_view_get_snapshot(drawing->view, WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT,
                               WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND, nullptr, snapshotted, drawing);
}

// The picture is decoded and laid out in the card's box: its size there is
// what the page shows, so the document is made that size at the drawing's
// zoom.
void measured(GObject* source, GAsyncResult* result, gpointer data) {
  auto* drawing = static_cast<Drawing*>(data);
  auto got = numbers(WEBKIT_WEB_VIEW(source), result);
  if (!got || got->size() != 2 || !((*got)[0] > 0) || !((*got)[1] > 0)) return drawing->end(SvgEnd::failed);
  drawing->shown = {(*got)[0], (*got)[1]};
  drawing->pixels = bitmap_size(drawing->shown, drawing->scale, *drawing->limits);
  // The zoom the caps allow: no more device pixels than the PNG holds.
  drawing->zoom = std::min(drawing->pixels.width / drawing->shown.width, drawing->pixels.height / drawing->shown.height);
  // A screen's own scale multiplies the page's zoom: the shot holds the PNG's
  // pixels whatever the screen.
  int screen = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(drawing->view)));
  webkit_web_view_set_zoom_level(drawing->view, drawing->zoom / screen);
  // The box shrinks to the img's own box, which keeps its size and comes to
  // the document's corner; the document takes the box's size, which the
  // one-pixel view would otherwise cut to its own width.
  char script[512];
  snprintf(script, sizeof script,
           "const box = document.getElementById('box'); box.style.width = '%.6fpx'; box.style.height = '%.6fpx';"
           "const root = document.documentElement.style; root.width = box.style.width; root.height = box.style.height;"
           "const b = document.getElementById('picture').getBoundingClientRect(); return [b.x, b.y, b.width, b.height];",
           drawing->shown.width, drawing->shown.height);
  run(drawing, script, laid_out);
}

void loaded(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  Drawing* drawing = static_cast<Engine*>(data)->current;
  if (event == WEBKIT_LOAD_FINISHED) started(static_cast<Engine*>(data));
  if (event != WEBKIT_LOAD_FINISHED || !drawing || drawing->ended) return;
  run(drawing,
      "const img = document.getElementById('picture'); await img.decode();"
      "const b = img.getBoundingClientRect(); return [b.width, b.height];",
      measured);
}

gboolean load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
  started(static_cast<Engine*>(data));
  if (Drawing* drawing = static_cast<Engine*>(data)->current) drawing->end(SvgEnd::failed);
  return TRUE;
}

WebKitWebContext* new_context(const picture_limits::Limits& limits) {
  WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(memory, std::max<guint>(1, limits.memory_bytes >> 20));
  // The strict threshold first: each must stay below the next.
  webkit_memory_pressure_settings_set_strict_threshold(memory, 0.75);
  webkit_memory_pressure_settings_set_conservative_threshold(memory, 0.5);
  webkit_memory_pressure_settings_set_kill_threshold(memory, 0.9);
  webkit_memory_pressure_settings_set_poll_interval(memory, 0.05);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                  "memory-pressure-settings", memory, nullptr));
  g_object_unref(data);
  webkit_memory_pressure_settings_free(memory);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

WebKitSettings* new_settings() {
  // Script only from this program (the page holds none, and an SVG in an img
  // never runs any); nothing the drawing does not need.
  return webkit_settings_new_with_settings(
      "enable-javascript-markup", FALSE, "enable-webgl", FALSE, "enable-webaudio", FALSE, "enable-media", FALSE,
      "enable-page-cache", FALSE, "enable-html5-database", FALSE, "enable-html5-local-storage", FALSE,
      "enable-developer-extras", FALSE, "allow-file-access-from-file-urls", FALSE,
      "allow-universal-access-from-file-urls", FALSE, "enable-write-console-messages-to-stdout", FALSE,
      "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, "enable-smooth-scrolling", FALSE,
      "media-playback-requires-user-gesture", TRUE, nullptr);
}

}  // namespace

namespace {

// A view in a window of its own; with `related`, in that view's web process.
void open_view(Engine* engine, WebKitWebView* related) {
  WebKitSettings* settings = new_settings();
  engine->view = related ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
                                                        settings, "zoom-level", 1.0, nullptr))
                         : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", engine->context,
                                                        "settings", settings, "zoom-level", 1.0, nullptr));
  g_object_unref(settings);
  GdkRGBA clear = {0, 0, 0, 0};
  webkit_web_view_set_background_color(engine->view, &clear);
  g_signal_connect(engine->view, "decide-policy", G_CALLBACK(decide), engine);
  g_signal_connect(engine->view, "web-process-terminated", G_CALLBACK(terminated), engine);
  g_signal_connect(engine->view, "load-changed", G_CALLBACK(loaded), engine);
  g_signal_connect(engine->view, "load-failed", G_CALLBACK(load_failed), engine);
  engine->window = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(engine->window), 1, 1);
  gtk_container_add(GTK_CONTAINER(engine->window), GTK_WIDGET(engine->view));
  gtk_widget_show_all(engine->window);
}

// A blank view kept until its web process ends: that process, started here
// and not charged to a picture, draws every picture, each in a view of its
// own. False when it did not start.
bool start_keeper(Engine* engine) {
  open_view(engine, nullptr);
  engine->keeper = engine->view;
  engine->starting = g_main_loop_new(nullptr, FALSE);
  engine->start_ended = false;
  engine->lost = false;
  webkit_web_view_load_uri(engine->view, BLANK);
  g_main_loop_run(engine->starting);
  g_main_loop_unref(std::exchange(engine->starting, nullptr));
  return !engine->start_ended;
}

}  // namespace

bool SvgDrawer::start(const picture_limits::Limits& limits, int asks) {
  // The drawing talks to no session, accessibility bus or settings service:
  // nothing is started to look for one.
  g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", TRUE);
  g_setenv("NO_AT_BRIDGE", "1", TRUE);
  g_setenv("GTK_A11Y", "none", TRUE);
  g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
  g_setenv("GIO_USE_VFS", "local", TRUE);
  if (!gtk_init_check(nullptr, nullptr)) return false;
  auto* engine = new Engine();
  engine_ = engine;
  engine->context = new_context(limits);
  webkit_web_context_register_uri_scheme(engine->context, SCHEME, serve, engine, nullptr);
  if (asks >= 0) g_unix_fd_add(asks, G_IO_IN, end_picture, engine);
  return start_keeper(engine);
}

bool SvgDrawer::renew() {
  auto* engine = static_cast<Engine*>(engine_);
  if (!engine) return false;
  gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(engine->keeper)));
  return start_keeper(engine);
}

bool SvgDrawer::end_current() {
  auto* engine = static_cast<Engine*>(engine_);
  return engine && end_drawing(engine, SvgEnd::past_limit);
}

SvgDrawing SvgDrawer::draw(std::string_view bytes, Size box, double scale, const picture_limits::Limits& limits) {
  auto* engine = static_cast<Engine*>(engine_);
  if (!engine) return {SvgEnd::no_display, {}};
  ++engine->serial;
  if (engine->lost && !renew()) return {SvgEnd::failed, {}};
  // A web process that dies unasked (a crash, or the engine's own kill at
  // its memory limit) is replaced and the picture tried once more.
  for (int attempt = 1;; attempt++) {
    Drawing drawing;
    std::string base =
        "picture://drawing/" + std::to_string(engine->serial) + "/" + std::to_string(attempt) + "/";
    drawing.page = base;
    drawing.picture = base + "picture.svg";
    drawing.bytes = bytes;
    drawing.box = box;
    drawing.scale = scale;
    drawing.limits = &limits;
    drawing.loop = g_main_loop_new(nullptr, FALSE);
    open_view(engine, engine->keeper);
    drawing.view = engine->view;
    engine->current = &drawing;
    webkit_web_view_load_uri(engine->view, drawing.page.c_str());
    g_main_loop_run(drawing.loop);
    engine->current = nullptr;
    g_main_loop_unref(drawing.loop);
    // The picture's document goes with its view: nothing of it stays while
    // idle. A drawing that failed otherwise ends the program.
    if (drawing.web_process_ended || drawing.result.end == SvgEnd::drawn ||
        drawing.result.end == SvgEnd::past_limit)
      gtk_widget_destroy(engine->window);
    if (!drawing.web_process_ended) return drawing.result;
    if (attempt == 2) return {drawing.at_memory ? SvgEnd::past_limit : SvgEnd::web_process_ended, {}};
    if (!renew()) return {SvgEnd::failed, {}};
    if (before_retry) before_retry();
  }
}

}  // namespace picture
