#include "lib/match_compare/replay_json.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <limits>

#include "agent/step_rules.h"
#include "lib/transcript/line_checks.h"
#include "lib/transcript/state_digest.h"

namespace compare {
namespace {

using nlohmann::json;

// What is wrong with a value of the file; the reader adds where it is.
struct bad_value {
  std::string what;
};

const json* find(const json& o, const char* name) {
  auto at = o.find(name);
  return at == o.end() || at->is_null() ? nullptr : &*at;
}

std::string quoted(const char* name) { return std::string("\"") + name + "\""; }

int index_of(const json& o) {
  const json* v = find(o, "index");
  if (!v || !v->is_number_integer() || v->get<std::int64_t>() < 0 ||
      v->get<std::int64_t>() > std::numeric_limits<int>::max())
    throw bad_value{"\"index\" is not a state's index"};
  return int(v->get<std::int64_t>());
}

std::optional<double> number(const json& o, const char* name) {
  const json* v = find(o, name);
  if (!v) return std::nullopt;
  if (!v->is_number()) throw bad_value{quoted(name) + " is not a number"};
  return v->get<double>();
}

bool flag(const json& o, const char* name) {
  const json* v = find(o, name);
  if (v && !v->is_boolean()) throw bad_value{quoted(name) + " is not true or false"};
  return v && v->get<bool>();
}

step_pair pair_of(const json& v, const std::string& what) {
  bool fits = v.is_array() && v.size() == 2;
  for (std::size_t i = 0; fits && i < 2; ++i)
    fits = v[i].is_number_integer() && v[i].get<std::int64_t>() >= INT32_MIN &&
           v[i].get<std::int64_t>() <= INT32_MAX;
  if (!fits) throw bad_value{what + " is not 2 integers"};
  return {std::int32_t(v[0].get<std::int64_t>()), std::int32_t(v[1].get<std::int64_t>())};
}

std::optional<step_pair> pair_field(const json& o, const char* name) {
  const json* v = find(o, name);
  if (!v) return std::nullopt;
  return pair_of(*v, quoted(name));
}

std::optional<std::string> text(const json& o, const char* name) {
  const json* v = find(o, name);
  if (!v) return std::nullopt;
  if (!v->is_string()) throw bad_value{quoted(name) + " is not a string"};
  return safe_text(v->get<std::string>());
}

// One of "states": the replay's step, time and verdict on a state.
state_run judged_state(const json& o) {
  state_run r;
  r.index = index_of(o);
  r.set_decision_ms(number(o, "decision_ms"));
  r.set_headroom_ms(number(o, "headroom_ms"));
  std::optional<step_pair> chose = pair_field(o, "step");
  bool over = flag(o, "over_deadline");
  // What the agent would have sent: the step, unless no answer came in time.
  std::optional<step_pair> sent = pair_field(o, "sent_step");
  r.set_step(sent ? *sent : over || !chose ? TIMEOUT_STEP : *chose);
  r.set_late(over || !chose);
  if (std::optional<std::string> digest = text(o, "digest")) {
    r.set_digest(transcript::digest_of_text(*digest));
    if (!r.digest()) throw bad_value{"\"digest\" is not 16 hex digits"};
  }
  if (const json* runs = find(o, "run_steps")) {
    if (!runs->is_array()) throw bad_value{"\"run_steps\" is not a list of steps"};
    std::vector<step_pair> repeats;
    for (const json& step : *runs) repeats.push_back(pair_of(step, "a step of \"run_steps\""));
    r.set_repeats(repeats);
  }
  return r;
}

// One of "per_state": what the player did on its way to the step, the facts
// of its account (transcript::ACCOUNT_KEYS) as the replay wrote them; its
// notes put aside with any the state had.
void take_account(const json& o, state_run& r, run& out) {
  transcript::step_account a;
  try {
    transcript::read_account(o, a);
  } catch (const transcript::invalid& i) {
    throw bad_value{"\"per_state\": " + i.what};
  }
  // The replay's own word on what went out: the default means no answer
  // came in time.
  if (a.sent == transcript::SENT_DEFAULT) r.set_late(true);
  state_aside aside = out.aside_of(r);
  take_player_part(a, r, aside);
  if (std::optional<double> headroom = number(o, "headroom_ms")) r.set_headroom_ms(headroom);
  if (r.late() && a.threw) r.set_cause("threw");
  if (!out.put_aside(r, aside)) throw aside_lost{out.aside_error()};
}

class replay_reader {
 public:
  explicit replay_reader(run& out) : out_(out) {}

  // The parser's callback: each state of "states" and "per_state" is taken
  // when whole and dropped from the value being built.
  bool take(int depth, json::parse_event_t event, json& parsed) {
    if (depth == 1 && event == json::parse_event_t::key) key_ = parsed.get<std::string>();
    if (depth > 8 && event == json::parse_event_t::object_start) throw bad_value{"nested too deep"};
    if (depth != 2 || event != json::parse_event_t::object_end) return true;
    if (key_ == "states") {
      try {
        out_.states.push_back(judged_state(parsed));
      } catch (bad_value& e) {
        e.what = "\"states\"[" + std::to_string(out_.states.size()) + "]: " + e.what;
        throw;
      }
    } else if (key_ == "per_state") {
      take_or_keep(parsed);
    } else {
      return true;
    }
    return false;
  }

  // An account into its state, when "states" came first (as the replay
  // writes them); else kept until the end.
  void take_or_keep(json& account) {
    if (!sorted_) {
      sort_by_index(out_.states);
      sorted_ = true;
    }
    if (state_run* s = state_of(account))
      take_account(account, *s, out_);
    else
      accounts_.push_back(std::move(account));
  }

  // Each account kept into its state, by index.
  void finish() {
    sort_by_index(out_.states);
    auto twice = std::adjacent_find(out_.states.begin(), out_.states.end(),
                                    [](const state_run& a, const state_run& b) { return a.index == b.index; });
    if (twice != out_.states.end())
      throw bad_value{"\"states\" holds state " + std::to_string(twice->index) + " twice"};
    for (const json& account : accounts_) {
      state_run* s = state_of(account);
      if (!s)
        throw bad_value{"\"per_state\" names state " + std::to_string(index_of(account)) +
                        ", which \"states\" does not hold"};
      take_account(account, *s, out_);
    }
    accounts_.clear();
  }

 private:
  // The state an account of "per_state" is of, among the states sorted by
  // index; nullptr when there is none (yet).
  state_run* state_of(const json& account) {
    int index = 0;
    try {
      index = index_of(account);
    } catch (bad_value& e) {
      e.what = "\"per_state\": " + e.what;
      throw;
    }
    auto at = std::lower_bound(out_.states.begin(), out_.states.end(), index,
                               [](const state_run& s, int i) { return s.index < i; });
    return at != out_.states.end() && at->index == index ? &*at : nullptr;
  }

  run& out_;
  std::string key_;
  std::vector<json> accounts_;
  bool sorted_ = false;
};

}  // namespace

std::variant<run, unreadable> read_replay_json(const std::string& path) {
  run out;
  out.file = path;
  out.kind = "replay";
  std::ifstream in(path, std::ios::binary);
  replay_reader reader(out);
  json top;
  try {
    top = json::parse(
        in, [&](int depth, json::parse_event_t event, json& parsed) {
          return reader.take(depth, event, parsed);
        });
    if (!top.is_object() || !top.contains("states"))
      throw bad_value{"not a replay's --json: no \"states\""};
    reader.finish();
    if (std::optional<std::string> replayed = text(top, "transcript"))
      out.about = "replay of " + *replayed;
  } catch (const bad_value& e) {
    return unreadable{path + ": " + e.what};
  } catch (const aside_lost& e) {
    return unreadable{path + ": cannot put states aside: " + e.what};
  } catch (const json::exception& e) {
    return unreadable{path + ": not a replay's --json (" + safe_text(e.what()) + ")"};
  }
  out.digests = !out.states.empty() &&
                std::all_of(out.states.begin(), out.states.end(),
                            [](const state_run& s) { return s.digest().has_value(); });
  return out;
}

}  // namespace compare
