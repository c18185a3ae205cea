/*
 * Reads match summaries from one-line JSON files, checks them, and tells them again as text lines,
 * a printed total or a total's JSON. A file goes from its raw line to a JSON object, then through
 * `fields`, which takes one key after another until the first fault. That fault stays in the
 * shared `why`, which has to be empty when reading starts. total_json writes the "each" entries
 * that series_match takes back, so a key or a rule for leaving one out has to change in both.
 */
#include "lib/series/series.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <tuple>

#include "agent/step_rules.h"
#include "lib/outcome/tally.h"
#include "lib/series/seed_range.h"
#include "lib/transcript/figures.h"

namespace series {
namespace {

// Read in order, so that the options come out as the server wrote them.
using json = transcript::line;

// "1 state", "2 states".
std::string counted(long n, const std::string& thing) {
  if (n == 1) return "1 " + thing;
  // A thing ending in h takes "es" ("2 matches"), another "s". `thing` must not be empty, as its
  // last character is looked at.
  return std::to_string(n) + " " + thing + (thing.back() == 'h' ? "es" : "s");
}

// Pools the steps of all matches, so that the total's percentiles are taken over single steps: a
// match with 200 steps weighs ten times one with 20. Percentiles of each match could not be
// combined into this.
std::vector<double> all_steps(const std::vector<match_figures>& all) {
  std::vector<double> out;
  for (const match_figures& m : all)
    out.insert(out.end(), m.overshoot_ms.begin(), m.overshoot_ms.end());
  return out;
}

// The late steps a recording names, the first few of them: " (3 off_cpu, 17 overran)".
constexpr std::size_t LATE_STEPS_SHOWN = 10;

// Twelve late steps give the first ten and then ", and 2 more". A step whose cause is empty is
// shown with "?".
std::string late_list(const std::vector<recorded_late_step>& late) {
  if (late.empty()) return "";
  std::string out = " (";
  for (std::size_t i = 0; i < late.size() && i < LATE_STEPS_SHOWN; ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(late[i].index) + " " + (late[i].cause.empty() ? "?" : late[i].cause);
  }
  if (late.size() > LATE_STEPS_SHOWN)
    out += ", and " + std::to_string(late.size() - LATE_STEPS_SHOWN) + " more";
  return out + ")";
}

// What a line says of a match, or of all of them (which list no late steps
// and, when no match was checked, no violations).
struct told {
  long states = 0, late = 0, violations = 0;
  bool went_quiet = false, checked = true;
  std::string late_steps;  // late_list()
};

std::string figures_line(const told& t, const std::vector<double>& overshoot_ms) {
  transcript::figures f = transcript::figures_of(overshoot_ms);
  char latency[96];
  std::snprintf(latency, sizeof latency, "latency over %d ms p50 %.3f p99 %.3f", STEP_DEADLINE_MS,
                f.median, f.p99);
  return counted(t.states, "state") + ", " + counted(t.late, "late step") + t.late_steps + ", " +
         (t.checked ? counted(t.violations, "violation") + ", " : "") +
         (t.went_quiet ? "went quiet, " : "") + latency;
}

// Worse is: broke the protocol, then more late steps, then a longer tail.
const match_figures& worst(const std::vector<match_figures>& all) {
  // Tuples compare from the left and false sorts before true, so a match that broke the protocol
  // is worse than one that kept it, however many late steps the latter has. The p99 decides only
  // between matches equal in both other parts.
  auto badness = [](const match_figures& m) {
    return std::make_tuple(!m.kept_protocol(), m.late_steps,
                           transcript::figures_of(m.overshoot_ms).p99);
  };
  // `all` must not be empty, since the end iterator would be dereferenced; both callers test for
  // that. Among equally bad matches the first is returned. The reference points into `all` and
  // lives no longer than it.
  return *std::max_element(all.begin(), all.end(), [&](const auto& a, const auto& b) {
    return badness(a) < badness(b);
  });
}

// The member pointer picks the count to add up, as in sum(all, &match_figures::late_steps); the
// int counts are added in a long.
long sum(const std::vector<match_figures>& all, int match_figures::*field) {
  long out = 0;
  for (const match_figures& m : all) out += m.*field;
  return out;
}

long broken(const std::vector<match_figures>& all) {
  return long(std::count_if(all.begin(), all.end(), [](const auto& m) { return !m.kept_protocol(); }));
}

// A field of a summary, checked as the server writes it; each says what it
// holds when it does not.
const char* take_count(const json& v, int& out) {
  // A null return means the value was taken. Otherwise the text completes the sentence that
  // fields::take builds: "late_steps" is not a count from 0 to 2147483647. The range is tested
  // before get<int>, which would narrow a larger number without a word.
  if (!v.is_number_integer() || v < 0 || v > std::numeric_limits<int>::max())
    return "a count from 0 to 2147483647";
  out = v.get<int>();
  return nullptr;
}

const char* take_seed(const json& v, std::uint32_t& out) {
  // The parser stores an integer without a minus sign as unsigned, so this test refuses -1 as well
  // as 1.5; 4294967296 passes it and is refused by the limit.
  if (!v.is_number_unsigned() || v > std::numeric_limits<std::uint32_t>::max())
    return "a seed from 0 to 4294967295";
  out = v.get<std::uint32_t>();
  return nullptr;
}

const char* take_flag(const json& v, bool& out) {
  if (!v.is_boolean()) return "true or false";
  out = v.get<bool>();
  return nullptr;
}

// A step comes no sooner than its state (0 ms: 40 under the deadline) and
// no later than the longest --step-timeout, an hour.
const char* take_overshoots(const json& v, std::vector<double>& out) {
  constexpr double EARLIEST = -STEP_DEADLINE_MS, LATEST = 3600e3;
  const char* shape = "a list of each step's ms over the deadline, from -40 to 3600000";
  if (!v.is_array()) return shape;
  for (const json& ms : v) {
    // Negating the whole range test also refuses a NaN, for which both comparisons are false.
    // Steps before the wrong one are already in `out` by then, which does no harm because the
    // callers drop the whole match once `why` is set.
    if (!ms.is_number() || !(ms.get<double>() >= EARLIEST && ms.get<double>() <= LATEST))
      return shape;
    out.push_back(ms.get<double>());
  }
  return nullptr;
}

// The summary's one line, or nothing when the file cannot be read, or its
// line is longer than any reader takes, or more follows it; `why` says which.
std::optional<std::string> summary_line(const std::string& path, const std::string& kind,
                                        std::string& why) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  char chunk[1 << 16];
  std::size_t end = std::string::npos;
  // Stops at the first line end, at the end of the file, or at once when the file did not open.
  while (end == std::string::npos && in) {
    in.read(chunk, sizeof chunk);
    // only the new bytes can hold the line end: a search from the start
    // would read a long line once for every chunk of it
    std::size_t searched = text.size();
    text.append(chunk, std::size_t(in.gcount()));
    end = text.find('\n', searched);
    // `end` is npos while no line end has been found, so the smaller of the two is then the number
    // of bytes read so far. A huge file without a line end is thus given up soon after the limit
    // and not read whole into memory.
    if (std::min(end, text.size()) > transcript::MAX_LINE_BYTES) {
      why = "line 1 is longer than the " + std::to_string(transcript::MAX_LINE_BYTES >> 20) +
            " MiB a line may hold";
      return std::nullopt;
    }
  }
  // Reading up to the end of a file sets the fail bit together with eof, which is the normal way
  // out of the loop. A fail bit without eof means the file never opened or a read failed.
  if (in.bad() || (!in && !in.eof())) {
    why = "cannot be read";
    return std::nullopt;
  }
  // Blanks and further line ends after the line are let through; they stay in the returned text,
  // where the JSON parser skips them.
  if (end != std::string::npos && text.find_first_not_of(" \r\n\t", end) != std::string::npos) {
    why = "holds more than one line: it is no " + kind + " --summary-json";
    return std::nullopt;
  }
  return text;
}

// The summary's JSON object, or nothing, with `why` set; `kind` names the
// summary it should be ("sparring server's").
std::optional<json> summary_object(const std::string& path, const std::string& kind,
                                   std::string& why) {
  std::optional<std::string> text = summary_line(path, kind, why);
  if (!text) return std::nullopt;
  // With exceptions turned off, text that is no JSON parses to a discarded value, which is no
  // object. Broken JSON, an empty file and a bare list therefore all end in the same message.
  json j = json::parse(*text, nullptr, false);
  if (!j.is_object()) {
    why = "is no " + kind + " --summary-json";
    return std::nullopt;
  }
  return j;
}

// The fields of a summary's object, each checked as it is taken; the first
// that is missing or wrong is named in `why`, and the rest are skipped.
struct fields {
  // The object and `why` are held by reference and have to outlive this struct.
  const json& j;
  std::string& why;
  std::string kind;  // "sparring server's"

  template <typename Take, typename T>
  void take(const char* key, Take take_value, T& out) {
    // Keeps the first fault: a later take neither overwrites `why` nor touches its `out`, so
    // callers can list their takes in a row and test `why` once at the end.
    if (!why.empty()) return;
    auto at = j.find(key);
    if (at == j.end()) {
      why = std::string("has no \"") + key + "\": it is no " + kind + " --summary-json";
    } else if (const char* shape = take_value(*at, out)) {
      why = std::string("\"") + key + "\" is not " + shape;
    }
  }
  // Looks for the key alone. A key that holds null counts as present, and a take of it then
  // refuses the null where a number or list is due.
  bool has(const char* key) const { return j.contains(key); }
};

// Checks the counts against each other, which the single takes cannot do; "" means that they
// agree. 20 states sent with 21 late steps is refused, and so are 20 steps answered with 19
// overshoots.
std::string steps_disagree(const match_figures& m) {
  // Each late step is a state's: there are no more of them than states.
  if (m.late_steps > m.states_sent)
    return "has " + std::to_string(m.states_sent) + " states sent, fewer than its " +
           std::to_string(m.late_steps) + " late steps";
  if (m.overshoot_ms.size() == std::size_t(m.steps_answered)) return "";
  return "\"step_overshoot_ms\" holds " + std::to_string(m.overshoot_ms.size()) +
         " steps, not the " + std::to_string(m.steps_answered) + " of \"steps_answered\"";
}

const char* take_late_indexes(const json& v, std::vector<recorded_late_step>& out) {
  if (!v.is_array()) return "a list of step indexes";
  for (const json& index : v) {
    recorded_late_step step;
    // take_count's own text is dropped for one that describes the whole list. The cause stays
    // empty here; series_match fills it in from a second list.
    if (take_count(index, step.index)) return "a list of step indexes";
    out.push_back(step);
  }
  return nullptr;
}

const char* take_exit_status(const json& v, int& out) {
  if (!v.is_number_integer() || v < -1 || v > 255) return "an exit status from -1 to 255";
  out = v.get<int>();
  return nullptr;
}

// An exit status the runner told, when the entry has it.
void take_status(fields& f, const char* key, std::optional<int>& out) {
  // A missing status is no fault and leaves `out` unset, which is different from a status of 0.
  if (!f.has(key)) return;
  int status = 0;
  f.take(key, take_exit_status, status);
  // Also reached when the take refused the value, and `out` is then 0; `why` is set in that case,
  // so series_match returns no match at all.
  out = status;
}

// A match of a series' "each", as total_json writes it: its violations
// only when the sparring server checked it, its late steps' indexes and
// causes only when it was recorded, every step's time over the deadline.
// The tally of the matches' outcomes, when any match has one.
std::optional<outcome::tally> outcomes(const std::vector<match_figures>& all) {
  outcome::tally t;
  for (const match_figures& m : all)
    if (m.outcome) t.add(*m.outcome);
  // Returning nothing, rather than a tally of no matches, lets print_total leave out its line and
  // total_json its "outcome" key.
  if (t.matches == 0) return std::nullopt;
  return t;
}

// Needs `why` empty on entry, or no field would be taken and the match would be refused.
std::optional<match_figures> series_match(const json& entry, std::string& why) {
  match_figures m;
  fields f{entry, why, "series'"};
  f.take("seed", take_seed, m.seed);
  f.take("states_sent", take_count, m.states_sent);
  f.take("steps_answered", take_count, m.steps_answered);
  f.take("late_steps", take_count, m.late_steps);
  // The presence of "violations" is what marks a match as checked, since total_json erases the key
  // for an unchecked one.
  m.checked = f.has("violations");
  if (m.checked) f.take("violations", take_count, m.violations);
  f.take("went_quiet", take_flag, m.went_quiet);
  // Only an unchecked match needs "kept_protocol" read, as its verdict is its exit statuses. For a
  // checked match kept_protocol() works the verdict out again from the violations and went_quiet.
  if (!m.checked) f.take("kept_protocol", take_flag, m.exited_cleanly);
  f.take("step_overshoot_ms", take_overshoots, m.overshoot_ms);
  if (why.empty() && f.has("late_step_indexes")) {
    std::vector<recorded_late_step> late;
    f.take("late_step_indexes", take_late_indexes, late);
    auto causes = entry.find("late_step_causes");
    // Causes belong to indexes by position. Indexes [3, 17] with causes ["off_cpu", null] give
    // step 3 its cause and leave that of step 17 empty. A missing or shorter list of causes is no
    // fault either.
    for (std::size_t i = 0; i < late.size() && causes != entry.end() && causes->is_array() &&
                            i < causes->size();
         ++i)
      if ((*causes)[i].is_string()) late[i].cause = (*causes)[i].get<std::string>();
    // Set even for an empty list, so a recorded match without late steps stays distinct from one
    // that was not recorded.
    m.recorded_late = late;
  }
  take_status(f, "server_status", m.server_status);
  take_status(f, "agent_status", m.agent_status);
  if (auto o = entry.find("outcome"); o != entry.end()) m.outcome = outcome::from_json(*o);
  // Optional, but when present it has to be a number: a null is refused, not read as absent. An
  // earlier fault in `why` is kept.
  if (auto d = entry.find("decision_ms_p99"); d != entry.end()) {
    if (d->is_number() && d->get<double>() >= 0)
      m.decision_p99_ms = d->get<double>();
    else if (why.empty())
      why = "\"decision_ms_p99\" is not a time in ms, 0 or more";
  }
  // Compares fields with each other, so it makes sense only once all of them were taken.
  if (why.empty()) why = steps_disagree(m);
  if (!why.empty()) {
    why = "seed " + std::to_string(m.seed) + ": " + why;
    return std::nullopt;
  }
  return m;
}

}  // namespace

std::optional<match_figures> read_match(const std::string& summary_path, int late_steps,
                                        std::string& why) {
  // A message left over from an earlier call would make every take below do nothing.
  why.clear();
  std::optional<json> j = summary_object(summary_path, "sparring server's", why);
  if (!j) return std::nullopt;
  match_figures m;
  // The count is the caller's, not the summary's; it has to be in place before steps_disagree
  // holds it against the states sent.
  m.late_steps = late_steps;
  fields f{*j, why, "sparring server's"};
  f.take("seed", take_seed, m.seed);
  f.take("states_sent", take_count, m.states_sent);
  f.take("steps_answered", take_count, m.steps_answered);
  f.take("violations", take_count, m.violations);
  f.take("went_quiet", take_flag, m.went_quiet);
  f.take("step_overshoot_ms", take_overshoots, m.overshoot_ms);
  if (why.empty()) why = steps_disagree(m);
  if (!why.empty()) return std::nullopt;
  auto options = j->find("options");
  // Options that are missing or no object are passed over and do not make the summary wrong.
  if (options != j->end() && options->is_object()) m.options = *options;
  if (auto o = j->find("outcome"); o != j->end()) m.outcome = outcome::from_json(*o);
  return m;
}

std::optional<std::vector<match_figures>> read_series(const std::string& summary_path,
                                                      std::string& why) {
  why.clear();
  std::optional<json> j = summary_object(summary_path, "series'", why);
  if (!j) return std::nullopt;
  auto each = j->find("each");
  // An empty "each" passes and gives an empty vector, which is a series without matches and not a
  // failure.
  if (each == j->end() || !each->is_array()) {
    why = "has no \"each\": it is no series' --summary-json (match-runner's, or a total's)";
    return std::nullopt;
  }
  json options = j->value("options", json::object());
  std::vector<match_figures> out;
  for (const json& entry : *each) {
    if (!entry.is_object()) {
      why = "\"each\" holds other than matches";
      return std::nullopt;
    }
    std::optional<match_figures> m = series_match(entry, why);
    // One wrong match refuses the whole file, so a caller never gets part of a series.
    if (!m) return std::nullopt;
    // A series' summary holds the options once, so each match gets a copy of the same ones;
    // anything but an object becomes an empty object.
    m->options = options.is_object() ? options : json::object();
    out.push_back(std::move(*m));
  }
  return out;
}

std::string match_line(const match_figures& m) {
  // `told` is filled by position, so a field added or moved there has to be moved here and in
  // print_total too.
  told t{m.states_sent, m.late_steps, m.violations, m.went_quiet, m.checked,
         m.recorded_late ? late_list(*m.recorded_late) : ""};
  std::string note = m.seed_note.empty() ? "" : " (" + m.seed_note + ")";
  return "seed " + std::to_string(m.seed) + note + ": " + figures_line(t, m.overshoot_ms);
}

void print_total(const std::vector<match_figures>& all,
                 const std::vector<std::uint32_t>& missing) {
  // One checked match is enough to show the violations and to word the result by the protocol;
  // unchecked matches then count in it by their exit statuses, through kept_protocol().
  bool checked = std::any_of(all.begin(), all.end(), [](const auto& m) { return m.checked; });
  if (!all.empty()) {
    // went_quiet is given as false and the late steps as "", since neither is told for all matches
    // together.
    told t{sum(all, &match_figures::states_sent), sum(all, &match_figures::late_steps),
           sum(all, &match_figures::violations), false, checked, ""};
    std::printf("all %s: %s\n", counted(long(all.size()), "match").c_str(),
                figures_line(t, all_steps(all)).c_str());
    std::printf("worst match: seed %u\n", worst(all).seed);
  }
  if (std::optional<outcome::tally> t = outcomes(all))
    std::printf("%s\n", outcome::tally_line(*t).c_str());
  long broke = broken(all);
  // Missing seeds come before any verdict: with 8 matches held and 2 missing the result is "series
  // incomplete, 2 of 10 matches missing", even if one of the 8 broke the protocol.
  if (!missing.empty()) {
    std::printf("missing: %s %s (no summary holds %s)\n", missing.size() == 1 ? "seed" : "seeds",
                seed_runs(missing).c_str(), missing.size() == 1 ? "it" : "them");
    std::printf("result: series incomplete, %ld of %s missing\n", long(missing.size()),
                counted(long(all.size() + missing.size()), "match").c_str());
  } else if (!checked && broke == 0)
    std::printf("result: every match ended with the server and the agent exiting 0\n");
  else if (!checked)
    std::printf("result: %ld of %s ended with an exit status other than 0\n", broke,
                counted(long(all.size()), "match").c_str());
  else if (broke == 0)
    std::printf("result: every match kept to the protocol\n");
  else
    std::printf("result: %ld of %s broke the protocol\n", broke,
                counted(long(all.size()), "match").c_str());
}

transcript::line total_json(const std::vector<match_figures>& all,
                            const std::vector<std::uint32_t>* missing) {
  transcript::line each = transcript::line::array();
  for (const match_figures& m : all)
    each.push_back({{"seed", m.seed},
                    {"states_sent", m.states_sent},
                    {"steps_answered", m.steps_answered},
                    {"late_steps", m.late_steps},
                    {"violations", m.violations},
                    {"went_quiet", m.went_quiet},
                    {"kept_protocol", m.kept_protocol()},
                    {"overshoot_ms", transcript::figures_json(transcript::figures_of(m.overshoot_ms))},
                    {"step_overshoot_ms", m.overshoot_ms}});
  // Entries are first written alike, then trimmed or extended by index, so `each` has to stay in
  // the same order and length as `all`.
  for (std::size_t i = 0; i < all.size(); ++i) {
    const match_figures& m = all[i];
    if (!m.checked) each[i].erase("violations");
    if (!m.recorded_late) continue;
    transcript::line indexes = transcript::line::array(), causes = transcript::line::array();
    for (const recorded_late_step& late : *m.recorded_late) {
      indexes.push_back(late.index);
      // An unknown cause is written as null to keep the two lists equally long; series_match turns
      // it back into an empty cause.
      causes.push_back(late.cause.empty() ? transcript::line() : transcript::line(late.cause));
    }
    each[i]["late_step_indexes"] = indexes;
    each[i]["late_step_causes"] = causes;
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Each of these keys is written only when its value is known, so reading it back leaves the
    // others unset.
    if (all[i].server_status) each[i]["server_status"] = *all[i].server_status;
    if (all[i].agent_status) each[i]["agent_status"] = *all[i].agent_status;
    if (all[i].outcome) each[i]["outcome"] = outcome::to_json(*all[i].outcome);
    if (all[i].decision_p99_ms) each[i]["decision_ms_p99"] = *all[i].decision_p99_ms;
  }
  // The options are those of the first match and stand for the whole series. With no matches they
  // and the worst seed are null, which also keeps worst() from being called on an empty list.
  transcript::line out = {
      {"matches", all.size()},
      {"options", all.empty() ? transcript::line() : all.front().options},
      {"states_sent", sum(all, &match_figures::states_sent)},
      {"steps_answered", sum(all, &match_figures::steps_answered)},
      {"late_steps", sum(all, &match_figures::late_steps)},
      {"violations", sum(all, &match_figures::violations)},
      {"broke_protocol", broken(all)},
      {"overshoot_ms", transcript::figures_json(transcript::figures_of(all_steps(all)))},
      {"worst_seed", all.empty() ? transcript::line() : transcript::line(worst(all).seed)}};
  // A null `missing` leaves the key out, as the series' seeds are not known; an empty list is
  // written as [] and says that none is missing.
  if (missing) out["missing_seeds"] = *missing;
  if (std::optional<outcome::tally> t = outcomes(all)) out["outcome"] = outcome::tally_json(*t);
  // Added last, so that the totals stand before the long list of matches.
  out["each"] = each;
  return out;
}

}  // namespace series
