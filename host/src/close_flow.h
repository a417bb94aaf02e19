#pragma once
#include <optional>

// The steps of closing the main window, kept apart from the window itself.
// The page is asked first, at once and within the close limit, whether it
// wants a word with the user (unsaved work only the page knows of); if so the
// host waits for the user's answer as long as it takes. A refusal keeps the
// window; otherwise the page finishes leaving within a limit of its own.
namespace close_flow {

enum class Phase {
  Open,        // no close under way
  Asking,      // waiting for whether the page wants to ask (under the limit)
  Confirming,  // the page asks the user (no limit)
  Leaving,     // the page finishes leaving (under the limit)
  Closed,      // the window goes
};

// What the window does after a step.
enum class Action {
  Nothing,              // a close under way already, or an answer for a step that is over
  Ask,                  // start the limit and ask the page whether it wants to ask
  ConfirmWithoutLimit,  // remove the limit and wait for the page's confirmation
  LeaveWithinLimit,     // let the page leave under the limit already running
  LeaveWithFreshLimit,  // start the limit anew and let the page leave
  Withdraw,             // the close is called off: the window and the page stay as they are
  Close,                // destroy the window
};

class Flow {
 public:
  Phase phase() const { return phase_; }
  // The window was asked to close (its close button, a window manager, a key).
  Action requested();
  // Whether the page wants to ask; nothing when it could not answer (not
  // loaded, or its process gone), so there is nothing to finish either.
  Action asked(std::optional<bool> asks);
  // The user's answer: true leaves, false keeps the window; nothing when the page could not answer.
  Action confirmed(std::optional<bool> leave);
  // The page finished leaving, or failed to.
  Action left();
  Action limit_reached();

 private:
  Phase phase_ = Phase::Open;
  Action to(Phase phase, Action action) {
    phase_ = phase;
    return action;
  }
};

}  // namespace close_flow
