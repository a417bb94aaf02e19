/*
 * Runs the state machine behind closing the window without a window, a page or a timer. Each case
 * feeds a list of events to a new Flow and compares the action returned at each step, then the
 * final phase. In the program, MainWindow::take carries out these actions, and the page's answers
 * and the time limit supply the events.
 */
#include "close_flow.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using close_flow::Action;
using close_flow::Flow;
using close_flow::Phase;

// The Failed events stand for a page that gave no boolean answer, passed to the flow as an empty
// optional, which is distinct from a plain no.
enum class Event { Request, AsksYes, AsksNo, AsksFailed, Leave, Stay, ConfirmFailed, Left, Limit };

Action apply(Flow& flow, Event event) {
  switch (event) {
    case Event::Request: return flow.requested();
    case Event::AsksYes: return flow.asked(true);
    case Event::AsksNo: return flow.asked(false);
    case Event::AsksFailed: return flow.asked(std::nullopt);
    case Event::Leave: return flow.confirmed(true);
    case Event::Stay: return flow.confirmed(false);
    case Event::ConfirmFailed: return flow.confirmed(std::nullopt);
    case Event::Left: return flow.left();
    case Event::Limit: return flow.limit_reached();
  }
  return Action::Nothing;
}

// Holds one action for each event, Nothing included, since the two lists are compared whole.
struct Case {
  std::string name;
  std::vector<Event> events;
  std::vector<Action> actions;
  Phase end;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CloseFlow : public ::testing::TestWithParam<Case> {};

// Each step's action, in order, and where the close ends up.
TEST_P(CloseFlow, StepsAsTheCloseGoes) {
  const Case& c = GetParam();
  Flow flow;
  std::vector<Action> actions;
  for (Event event : c.events) actions.push_back(apply(flow, event));
  EXPECT_EQ(actions, c.actions);
  EXPECT_EQ(flow.phase(), c.end);
}

using enum Event;
// Traced for the case with a fresh limit: Request asks the page, AsksYes puts the question to the
// user, Limit then does nothing because the user may take any time, Leave starts a new limit, and
// Left closes. Events that arrive after Closed also give Nothing, so a late answer cannot close
// twice. Case names become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Closes, CloseFlow,
    ::testing::Values(
        Case{"NothingToAskLeavesUnderTheFirstLimit", {Request, AsksNo, Left},
             {Action::Ask, Action::LeaveWithinLimit, Action::Close}, Phase::Closed},
        Case{"APageThatDoesNotAnswerWhetherItAsksIsClosedAtTheLimit", {Request, Limit, AsksYes},
             {Action::Ask, Action::Close, Action::Nothing}, Phase::Closed},
        Case{"APageThatCannotAnswerIsClosedAtOnce", {Request, AsksFailed}, {Action::Ask, Action::Close}, Phase::Closed},
        Case{"AskingWaitsWithoutLimitThenLeavesUnderAFreshOne", {Request, AsksYes, Limit, Leave, Left},
             {Action::Ask, Action::ConfirmWithoutLimit, Action::Nothing, Action::LeaveWithFreshLimit, Action::Close},
             Phase::Closed},
        Case{"ALeavingPageIsClosedAtTheFreshLimit", {Request, AsksYes, Leave, Limit, Left},
             {Action::Ask, Action::ConfirmWithoutLimit, Action::LeaveWithFreshLimit, Action::Close, Action::Nothing},
             Phase::Closed},
        Case{"CancelKeepsTheWindowAndALaterCloseAsksAgain", {Request, AsksYes, Stay, Left, Limit, Request, AsksYes},
             {Action::Ask, Action::ConfirmWithoutLimit, Action::Withdraw, Action::Nothing, Action::Nothing, Action::Ask,
              Action::ConfirmWithoutLimit},
             Phase::Confirming},
        Case{"CloseRequestsWhileAskedChangeNothing", {Request, AsksYes, Request, Request},
             {Action::Ask, Action::ConfirmWithoutLimit, Action::Nothing, Action::Nothing}, Phase::Confirming},
        Case{"APageGoneWhileAskingIsClosed", {Request, AsksYes, ConfirmFailed},
             {Action::Ask, Action::ConfirmWithoutLimit, Action::Close}, Phase::Closed},
        Case{"AnswersWithoutACloseAreIgnored", {AsksYes, Leave, Left, Limit},
             {Action::Nothing, Action::Nothing, Action::Nothing, Action::Nothing}, Phase::Open}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
