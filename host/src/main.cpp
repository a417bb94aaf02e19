#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

#include "automation.h"
#include "commands.h"
#include "dialogs_gtk.h"
#include "dispatcher.h"
#include "file_io.h"
#include "network.h"
#include "picture_draw.h"
#include "runtime.h"
#include "window_gtk.h"

namespace {

// Lives for the whole process; never torn down, so no worker can outlive it.
struct Application {
  AutomationDirectory automation;
  GlibRuntime runtime;
  GtkDialogs dialogs{runtime};
  network::Services services = network::built_in_services();
  dispatcher::Dispatcher dispatcher{runtime, {&automation, &dialogs, &services}, commands::table()};

  explicit Application(AutomationDirectory dir) : automation(std::move(dir)) {}
};

#ifdef KELVARIS_TEST_SERVICES
// The test variant's writes into the folder KELVARIS_TEST_SLOW_WRITES names are
// slow, as on a slow disk: each waits a while once written, before its rename.
std::string slow_folder;

void slow_down_writes() {
  const char* folder = g_getenv("KELVARIS_TEST_SLOW_WRITES");
  if (!folder || !*folder) return;
  slow_folder = std::string(folder) + "/";
  file_io::staged_step = [](const std::string& temporary) {
    if (temporary.starts_with(slow_folder)) g_usleep(3 * G_USEC_PER_SEC);
  };
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  AutomationDirectory automation = AutomationDirectory::from_args(args);

  // The web view paints with the CPU. Its GPU painting threads crashed the web
  // process inside Mesa's software OpenGL driver, all there is without a GPU
  // (under Xvfb, say), when a large canvas was drawn. A setting made outside wins.
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);

  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "could not build the Kelvaris application: cannot open the display\n");
    return 101;
  }
#ifdef KELVARIS_TEST_SERVICES
  slow_down_writes();
#endif
  auto* app = new Application(std::move(automation));
  new MainWindow(app->dispatcher, app->dialogs);

  gtk_main();

  // No drawing program outlives the window.
  picture_draw::shutdown();

  // A save still writing when the window went finishes before the process
  // ends, or the file would keep its old contents beside a stray temporary copy.
  file_io::finish_writes();
  app->automation.close();
  return 0;
}
