#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "picture_size.h"

// Drawing an SVG as the web engine shows it in an <img> on a card.
namespace picture {

// web_process_ended: the engine's web process died under the picture twice.
enum class SvgEnd { drawn, failed, past_limit, no_display, web_process_ended };

struct SvgDrawing {
  SvgEnd end = SvgEnd::failed;
  std::string answer;  // when drawn
};

// The engine started once and kept for drawing one picture after another. Each
// drawing loads a document of its own; the engine's caches are all it keeps.
class SvgDrawer {
 public:
  // False where there is no display. A picture whose number (counted from 1
  // by `draw`) is read from `asks` is ended as past its limit.
  bool start(const picture_limits::Limits& limits, int asks);
  // Lays `bytes` out as a card's picture in a box of `box` CSS pixels in a
  // web view of its own, snapshots it at `scale` device pixels per CSS pixel
  // (less when the caps of `limits` ask), and answers the laid-out size with
  // the PNG. The engine kills its web process past `limits.memory_bytes`; the
  // sum over all the processes is held to the limits by the supervisor.
  // A picture past its limit, or asked to end, ends the engine's web process
  // with it. A web process that dies under the picture unasked is replaced,
  // and the picture tried once more.
  SvgDrawing draw(std::string_view bytes, Size box, double scale, const picture_limits::Limits& limits);
  // A web process for the next picture after one past its limit; false when
  // none started.
  bool renew();
  // Ends the picture under way with its web process, as one past its limit;
  // false when none is under way (or it has ended already). Called from the
  // main context while `draw` runs.
  bool end_current();

  // Called once a picture's fresh web process has started, before the
  // picture is tried in it: a test stops the program there.
  void (*before_retry)() = nullptr;

 private:
  void* engine_ = nullptr;  // lives as long as the process
};

}  // namespace picture
