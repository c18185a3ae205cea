#include "programs/match-series/series.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <tuple>

#include "agent/step_rules.h"
#include "lib/transcript/figures.h"

namespace series {
namespace {

// Read in order, so that the options come out as the server wrote them.
using json = transcript::line;

// "1 state", "2 states".
std::string counted(long n, const std::string& thing) {
  if (n == 1) return "1 " + thing;
  return std::to_string(n) + " " + thing + (thing.back() == 'h' ? "es" : "s");
}

std::vector<double> all_steps(const std::vector<match_figures>& all) {
  std::vector<double> out;
  for (const match_figures& m : all)
    out.insert(out.end(), m.overshoot_ms.begin(), m.overshoot_ms.end());
  return out;
}

// The late steps a recording names, the first few of them: " (3 off_cpu, 17 overran)".
constexpr std::size_t LATE_STEPS_SHOWN = 10;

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
  auto badness = [](const match_figures& m) {
    return std::make_tuple(!m.kept_protocol(), m.late_steps,
                           transcript::figures_of(m.overshoot_ms).p99);
  };
  return *std::max_element(all.begin(), all.end(), [&](const auto& a, const auto& b) {
    return badness(a) < badness(b);
  });
}

long sum(const std::vector<match_figures>& all, int match_figures::*field) {
  long out = 0;
  for (const match_figures& m : all) out += m.*field;
  return out;
}

long broken(const std::vector<match_figures>& all) {
  return long(std::count_if(all.begin(), all.end(), [](const auto& m) { return !m.kept_protocol(); }));
}

template <typename T>
bool take(const json& j, const char* key, T& out) {
  auto at = j.find(key);
  if (at == j.end()) return false;
  try {
    out = at->get<T>();
  } catch (const json::exception&) {
    return false;
  }
  return true;
}

}  // namespace

std::optional<match_figures> read_match(const std::string& summary_path, int late_steps,
                                        std::string& why) {
  std::ifstream in(summary_path);
  if (!in) {
    why = "cannot be read";
    return std::nullopt;
  }
  json j = json::parse(in, nullptr, false);
  match_figures m;
  m.late_steps = late_steps;
  if (!j.is_object() || !take(j, "seed", m.seed) || !take(j, "states_sent", m.states_sent) ||
      !take(j, "steps_answered", m.steps_answered) || !take(j, "violations", m.violations) ||
      !take(j, "went_quiet", m.went_quiet) || !take(j, "step_overshoot_ms", m.overshoot_ms)) {
    why = "is no sparring server's --summary-json";
    return std::nullopt;
  }
  m.options = j.value("options", json::object());
  return m;
}

std::string match_line(const match_figures& m) {
  told t{m.states_sent, m.late_steps, m.violations, m.went_quiet, m.checked,
         m.recorded_late ? late_list(*m.recorded_late) : ""};
  return "seed " + std::to_string(m.seed) + ": " + figures_line(t, m.overshoot_ms);
}

void print_total(const std::vector<match_figures>& all) {
  bool checked = std::any_of(all.begin(), all.end(), [](const auto& m) { return m.checked; });
  told t{sum(all, &match_figures::states_sent), sum(all, &match_figures::late_steps),
         sum(all, &match_figures::violations), false, checked, ""};
  std::printf("all %s: %s\n", counted(long(all.size()), "match").c_str(),
              figures_line(t, all_steps(all)).c_str());
  std::printf("worst match: seed %u\n", worst(all).seed);
  long broke = broken(all);
  if (!checked && broke == 0)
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

transcript::line total_json(const std::vector<match_figures>& all) {
  transcript::line each = transcript::line::array();
  for (const match_figures& m : all)
    each.push_back({{"seed", m.seed},
                    {"states_sent", m.states_sent},
                    {"steps_answered", m.steps_answered},
                    {"late_steps", m.late_steps},
                    {"violations", m.violations},
                    {"went_quiet", m.went_quiet},
                    {"kept_protocol", m.kept_protocol()},
                    {"overshoot_ms", transcript::figures_json(transcript::figures_of(m.overshoot_ms))}});
  for (std::size_t i = 0; i < all.size(); ++i) {
    const match_figures& m = all[i];
    if (!m.checked) each[i].erase("violations");
    if (!m.recorded_late) continue;
    transcript::line indexes = transcript::line::array(), causes = transcript::line::array();
    for (const recorded_late_step& late : *m.recorded_late) {
      indexes.push_back(late.index);
      causes.push_back(late.cause.empty() ? transcript::line() : transcript::line(late.cause));
    }
    each[i]["late_step_indexes"] = indexes;
    each[i]["late_step_causes"] = causes;
  }
  return {{"matches", all.size()},
          {"options", all.front().options},
          {"states_sent", sum(all, &match_figures::states_sent)},
          {"steps_answered", sum(all, &match_figures::steps_answered)},
          {"late_steps", sum(all, &match_figures::late_steps)},
          {"violations", sum(all, &match_figures::violations)},
          {"broke_protocol", broken(all)},
          {"overshoot_ms", transcript::figures_json(transcript::figures_of(all_steps(all)))},
          {"worst_seed", worst(all).seed},
          {"each", each}};
}

}  // namespace series
