/*
 * Plays recorded states through the player and times its decisions. replay_stream reads the
 * transcript entry by entry, keeps the latest grids and hands them with each wanted state to
 * play_state, so a grids line has to come before the states that need it. play_state runs
 * decide_once as often as the plan asks and folds the runs into one timing. timing_text and
 * timing_of_text turn such a timing into text and back, and must go on using the same field table.
 */
#include "player_programs/replay/replay.h"

#include <chrono>
#include <thread>

#include "agent/decision.h"
#include "agent/player_call.h"
#include "agent/step_rules.h"
#include "lib/transcript/figures.h"
#include "lib/transcript/line_checks.h"
#include "lib/transcript/lines.h"

namespace replay {
namespace {

using clock = std::chrono::steady_clock;

// The offers of one decision, and the last that came before the deadline,
// which the agent would have sent had choose_step returned late.
class offer_log final : public step_offers {
 public:
  explicit offer_log(clock::time_point deadline) : deadline_(deadline) {}

  void offer(step_pair step) override {
    ++made;
    // A later offer in time replaces an earlier one; one past the deadline only adds to the count.
    if (clock::now() <= deadline_) in_time = step;
  }

  int made = 0;
  std::optional<step_pair> in_time;

 private:
  clock::time_point deadline_;
};

// What the agent would have done with the decision, from when it came.
void settle(state_timing& t, const player_outcome& outcome, const offer_log& offers,
            bool returned_in_time) {
  transcript::step_account& a = t.account;
  a.offers = offers.made;
  if (!outcome.step) a.threw = outcome.threw;
  // With a 40 ms deadline, a return at 45 ms loses to an offer made at 30 ms. Without that offer
  // the late step is still kept in t.step to be shown, but marked as the default, which sent_step
  // turns into TIMEOUT_STEP.
  if (outcome.step && (returned_in_time || !offers.in_time)) {
    t.step = *outcome.step;
    a.sent = returned_in_time ? transcript::SENT_RETURN : transcript::SENT_DEFAULT;
  } else if (offers.in_time) {
    t.step = *offers.in_time;
    a.sent = transcript::SENT_OFFER;
  } else {
    a.sent = transcript::SENT_DEFAULT;
  }
}

state_timing decide_once(const transcript::grids_record& grids,
                         const transcript::state_record& s, double deadline_ms) {
  state_timing out{};
  out.index = s.index;
  std::thread worker([&] {
    // Taken on the worker itself, so that starting the thread uses up none of the player's time.
    clock::time_point deadline =
        clock::now() + std::chrono::duration_cast<clock::duration>(
                           std::chrono::duration<double, std::milli>(deadline_ms));
    offer_log offers(deadline);
    step_notes notes;
    const step_view view{grids.grid_a, grids.grid_b, s.extra,  s.primary_record,
                         s.secondary_records, s.pairs, s.triples, s.index,
                         deadline,     &offers,      &notes};
    clock::time_point began = clock::now();
    player_outcome outcome = call_player(view);
    clock::time_point returned = clock::now();
    out.ms = std::chrono::duration<double, std::milli>(returned - began).count();
    // Negative after a late return: 45 ms against a deadline of 40 gives about -5.
    out.headroom_ms = std::chrono::duration<double, std::milli>(deadline - returned).count();
    settle(out, outcome, offers, returned <= deadline);
    transcript::take_notes(out.account, notes);
  });
  // The worker fills `out` by reference, so it must end before `out` is returned.
  worker.join();
  return out;
}

}  // namespace

step_pair sent_step(const state_timing& t) {
  return t.account.sent == transcript::SENT_DEFAULT ? TIMEOUT_STEP : t.step;
}

state_timing play_state(const transcript::grids_record& grids,
                        const transcript::state_record& s, const play_plan& plan) {
  std::vector<double> times, headrooms;
  state_timing first{};
  for (int run = 0; run < plan.repeat; ++run) {
    state_timing t = decide_once(grids, s, plan.deadline_ms);
    // The step and account come from the first run alone; later runs add only their times and
    // steps.
    if (run == 0) first = t;
    times.push_back(t.ms);
    if (plan.repeat > 1) first.run_steps.push_back(sent_step(t));
    headrooms.push_back(t.headroom_ms);
  }
  // Runs of 12, 50 and 14 ms give 14, so one slow run does not decide the figure. The move into
  // `runs` has to come after this.
  first.ms = transcript::figures_of(times).median;
  first.headroom_ms = transcript::figures_of(headrooms).median;
  first.runs = std::move(times);
  first.digest = s.digest;
  return first;
}

replayed replay_stream(transcript::stream& in, const play_plan& plan, const timing_reader& played,
                       const line_reader& also) {
  replayed out;
  in.records_only();  // a page, too, takes what it shows from the records
  transcript::grids_record grids;
  transcript::entry e;
  while (in.next(e)) {
    if (e.kind == transcript::line_kind::grids) grids = e.grids;
    if (e.kind == transcript::line_kind::state) {
      // Counts states outside the range too, so that the caller can tell a range that matches
      // nothing from a transcript without states.
      ++out.states_read;
      if (!plan.states || plan.states->holds(e.state.index)) played(play_state(grids, e.state, plan));
    }
    if (also) also(e);
    // Moves from the entry, so it must stay after `also` has read it.
    if (e.kind == transcript::line_kind::header) transcript::append(out.match, std::move(e));
  }
  return out;
}

std::string timing_text(const state_timing& t) {
  transcript::line l = transcript::line::object();
  transcript::put_fields<state_timing>(TIMING_FIELDS, t, l);
  transcript::put_account(l, t.account);
  return transcript::line_text(l);
}

std::optional<state_timing> timing_of_text(const std::string& text) {
  try {
    nlohmann::json l = nlohmann::json::parse(text);
    state_timing t{};
    transcript::take_fields<state_timing>(TIMING_FIELDS, l, t);
    transcript::read_account(l, t.account);
    return t;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  } catch (const transcript::invalid&) {
    return std::nullopt;
  }
}

}  // namespace replay
