// A player for tests, built into agent_api: it does what each state tells it
// to (tests/support/api_match.h), offering, noting and throwing as a player
// of the view's whole interface would.
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "agent/decision.h"
#include "tests/support/api_match.h"

step_pair choose_step(const step_view& view) {
  using namespace api_match;
  const record_data& p = view.primary_record;
  auto wait = [&] { std::this_thread::sleep_for(std::chrono::milliseconds(p[0])); };
  step_pair step = {p[1], p[2]};
  view.note("index", double(view.index));
  view.note("constant", CONSTANT_NOTE);
  switch (p[3]) {
    case OFFER_THEN_SLEEP:
      view.offer(step);
      wait();
      return {0, 0};
    case THROW_STANDARD:
      throw std::runtime_error("no step for state " + std::to_string(view.index));
    case THROW_OTHER:
      throw 7;
    case SLEEP_THEN_OFFER:
      wait();
      view.offer(step);
      return step;
    case MANY_NOTES:
      for (int i = 0; i < EXTRA_NOTES; ++i) view.note("n" + std::to_string(i), i);
      return step;
    case TEXT_NOTES:
      view.note("why", WHY_TEXT);
      view.note("long", std::string(LONG_TEXT_BYTES, 'x'));
      return step;
    default:
      wait();
      return step;
  }
}
