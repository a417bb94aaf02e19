#include "close_flow.h"

namespace close_flow {

Action Flow::requested() {
  // A second request while one runs (the user clicking again while asked) changes nothing.
  if (phase_ != Phase::Open) return Action::Nothing;
  return to(Phase::Asking, Action::Ask);
}

Action Flow::asked(std::optional<bool> asks) {
  if (phase_ != Phase::Asking) return Action::Nothing;
  if (!asks) return to(Phase::Closed, Action::Close);
  if (*asks) return to(Phase::Confirming, Action::ConfirmWithoutLimit);
  return to(Phase::Leaving, Action::LeaveWithinLimit);
}

Action Flow::confirmed(std::optional<bool> leave) {
  if (phase_ != Phase::Confirming) return Action::Nothing;
  if (!leave) return to(Phase::Closed, Action::Close);
  if (*leave) return to(Phase::Leaving, Action::LeaveWithFreshLimit);
  return to(Phase::Open, Action::Withdraw);
}

Action Flow::left() {
  if (phase_ != Phase::Leaving) return Action::Nothing;
  return to(Phase::Closed, Action::Close);
}

Action Flow::limit_reached() {
  // While the user is asked there is no limit: a page that asks waits for the answer.
  if (phase_ != Phase::Asking && phase_ != Phase::Leaving) return Action::Nothing;
  return to(Phase::Closed, Action::Close);
}

}  // namespace close_flow
