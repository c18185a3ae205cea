/*
 * Each small function turns one struct of the comparison into a JSON value, and comparison_json
 * puts those values under their keys. Figures are taken as the comparison holds them, and the
 * closing words come from result_words. The runs a and b must be set, since they are read without
 * a check, while the baseline may be null. Lists start as empty arrays, so one that holds nothing
 * goes out as [] and not as null.
 */
#include "lib/match_compare/json_report.h"

#include "lib/match_compare/text_report.h"

namespace compare {
namespace {

using transcript::line;
using transcript::three_decimals;

line run_json(const run& r) {
  return {{"file", r.file}, {"kind", r.kind}, {"about", r.about},
          {"states", r.states.size()}, {"digests", r.digests}};
}

line interval_json(const interval& i) {
  return {{"estimate", three_decimals(i.estimate)},
          {"low", three_decimals(i.low)},
          {"high", three_decimals(i.high)}};
}

line percentiles_json(const percentiles& p) {
  return {{"states", p.count},
          {"p50", three_decimals(p.p50)},
          {"p90", three_decimals(p.p90)},
          {"p99", three_decimals(p.p99)}};
}

line difference_json(const difference& d) {
  return {{"median", interval_json(d.median)}, {"p99", interval_json(d.p99)}};
}

line time_json(const time_figures& t) {
  // "paired" can be less than either side's own count, as a state timed in one run only counts
  // there but not in the difference.
  line out = {{"a", percentiles_json(t.a)},
              {"b", percentiles_json(t.b)},
              {"paired", t.paired},
              {"b_less_a", difference_json(t.b_less_a)},
              {"confidence", 0.95},
              {"resamples", BOOTSTRAP_RESAMPLES},
              {"seed", BOOTSTRAP_SEED}};
  // Only the estimates go out: the size of this shift is what widens the intervals across runs. A
  // median shift of 0.1 ms gives B - A a margin of at least 12.706 * 0.1 = 1.2706 ms each way.
  if (t.c_less_a)
    out["c_less_a"] = {{"median", t.c_less_a->median.estimate}, {"p99", t.c_less_a->p99.estimate}};
  // When present, these are the intervals the thresholds judge by, in place of those in b_less_a.
  if (t.across_runs) out["across_runs"] = difference_json(*t.across_runs);
  return out;
}

line bands_json(const comparison& c) {
  line out = line::array();
  for (const band_figures& b : c.bands) {
    line band = {{"least_triples", b.least}, {"states", b.states},
                 {"decision_ms", time_json(b.decision)}, {"headroom_ms", time_json(b.headroom)}};
    // The key is there for each band, null for the last. The band from 100 triples has 500 here,
    // which is itself outside the band.
    band["below_triples"] = b.below ? line(*b.below) : line();
    out.push_back(std::move(band));
  }
  return out;
}

line late_json(const late_figures& late) {
  // Made an object at once, so that a run with no late steps gives {} and not null.
  line causes = line::object();
  for (const auto& [cause, n] : late.by_cause) causes[cause] = n;
  return {{"count", late.states.size()}, {"states", late.states}, {"by_cause", causes}};
}

line notes_json(const comparison& c) {
  line notes = line::array();
  for (const note_figures& n : c.notes) {
    line changed = line::array();
    for (const note_figures::change& m : n.most_changed)
      changed.push_back({{"index", m.index}, {"a", m.a}, {"b", m.b}});
    // Means and medians go out without the rounding the times get, since a note is the player's
    // own number and may be of any scale.
    notes.push_back({{"name", n.name},
                     {"a", {{"states", n.a_count}, {"mean", n.a_mean}, {"median", n.a_median}}},
                     {"b", {{"states", n.b_count}, {"mean", n.b_mean}, {"median", n.b_median}}},
                     {"most_changed", changed}});
  }
  return notes;
}

line texts_json(const comparison& c) {
  line texts = line::array();
  for (const text_figures& t : c.texts) texts.push_back({{"name", t.name}, {"changed", t.changed}});
  return texts;
}

line differing_json(const comparison& c) {
  line states = line::array();
  for (const step_change& d : c.differing)
    states.push_back({{"index", d.index}, {"a", step_json(d.a)}, {"b", step_json(d.b)},
                      {"stable", d.stable}});
  return states;
}

}  // namespace

line step_json(const std::optional<step_pair>& step) {
  if (!step) return nullptr;
  return line::array({(*step)[0], (*step)[1]});
}

line comparison_json(const comparison& c, const std::vector<std::string>& passed) {
  line undigested = line::array();
  for (const run* r : c.undigested) undigested.push_back(r->file);
  // The baseline starts as null, so the key is present whether or not there was such a run.
  line out = {{"a", run_json(*c.a)}, {"b", run_json(*c.b)}, {"baseline", nullptr}};
  if (c.baseline) out["baseline"] = run_json(*c.baseline);
  out["compared"] = c.states.size();
  out["digests_unchecked"] = undigested;
  // When this is false, neither a baseline nor repeats were there to show noise, so an empty
  // "unstable" list does not mean that the states are stable.
  out["noise_known"] = c.tells_noise();
  out["noise"] = {{"baseline", c.noise.baseline},
                  {"repeats", c.noise.repeats},
                  {"baseline_missing", c.noise.baseline_missing}};
  out["unstable"] = std::vector<int>(c.unstable.begin(), c.unstable.end());
  out["differing"] = c.differing.size();
  out["differing_stable"] = c.differing_stable;
  out["differing_unstable"] = c.differing_unstable;
  out["differing_states"] = differing_json(c);
  out["decision_ms"] = time_json(c.decision);
  out["headroom_ms"] = time_json(c.headroom);
  out["by_size"] = bands_json(c);
  out["late"] = {{"a", late_json(c.a_late)},
                 {"b", late_json(c.b_late)},
                 {"in_a_only", c.late_in_a_only},
                 {"in_b_only", c.late_in_b_only}};
  // The first counts steps, the second calls: a step with five calls of view.offer that went out
  // as an offer adds 1 to "sent_as_offer" and 5 to "made".
  out["offers"] = {{"a", {{"sent_as_offer", c.a_offered}, {"made", c.a_offers}}},
                   {"b", {{"sent_as_offer", c.b_offered}, {"made", c.b_offers}}}};
  out["notes"] = notes_json(c);
  out["texts"] = texts_json(c);
  // Passed means exceeded: an empty list is the good result.
  out["thresholds_passed"] = passed;
  out["result"] = result_words(c, passed);
  return out;
}

}  // namespace compare
