/*
 * Turns a finished comparison of runs A and B into plain text. The figures come ready made, apart
 * from the pooled summary, which adds up counts and bootstraps the decision times itself.
 * print_comparison makes one printer and passes it to a function per topic, which starts with a
 * labelled row and may go on with unlabelled lines, so row has to come before under. The functions
 * ending in _words only build strings, which lets the full report and the one-line summaries share
 * their wording.
 */
#include "lib/match_compare/text_report.h"

#include "lib/options/numbers.h"
#include "lib/text/safe_text.h"

namespace compare {
namespace {

constexpr int LABEL_WIDTH = 16;
// Adds up what row's pattern puts before the text: two spaces, the padded label and a space, 2 +
// 16 + 1 = 19. They must change together. A label over 16 characters would push its figures out of
// the column, since the pattern pads but does not cut.
constexpr std::size_t FIGURES_COLUMN = 2 + LABEL_WIDTH + 1;
constexpr std::size_t LISTED_WIDTH = 100;

// Borrows the stream, which must outlive the printer and is not closed by it.
class printer {
 public:
  explicit printer(std::FILE* to) : to_(to) {}

  void row(const std::string& label, const std::string& text) {
    std::fprintf(to_, "  %-*s %s\n", LABEL_WIDTH, label.c_str(), text.c_str());
  }
  // A line under the last row, in its figures' column.
  void under(const std::string& text) {
    std::fprintf(to_, "%s%s\n", std::string(FIGURES_COLUMN, ' ').c_str(), text.c_str());
  }
  // `lead` then the items, comma-separated, wrapped under the first item,
  // the first LISTED_SHOWN of them, then "and N more".
  void listing(const std::string& lead, const std::vector<std::string>& items) {
    std::string line = lead;
    // Blanks as wide as the lead, so that a wrapped line's first item stands under the first item
    // of the line above.
    const std::string wrap(lead.size(), ' ');
    for (std::size_t i = 0; i < items.size() && i < LISTED_SHOWN; ++i) {
      std::string item = (i ? ", " : " ") + items[i];
      // The first item stays beside the lead however long it is. The 19 columns that under adds
      // count too, which leaves 81 for the lead and items: with 75 used, "12345" and its ", "
      // would make 82, so it moves down.
      if (i && FIGURES_COLUMN + line.size() + item.size() > LISTED_WIDTH) {
        under(line + ",");
        line = wrap + " " + items[i];
      } else {
        line += item;
      }
    }
    // With 23 items, 20 are named and " and 3 more" follows. This tail is not measured against
    // LISTED_WIDTH.
    if (items.size() > LISTED_SHOWN)
      line += " and " + std::to_string(items.size() - LISTED_SHOWN) + " more";
    under(line);
  }

 private:
  std::FILE* to_;
};

// The pattern must take exactly one double, so wordings with several figures are joined from
// several calls. A result over 63 characters is cut to fit the buffer.
std::string format(const char* pattern, double x) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, x);
  return text;
}

std::string counted(std::size_t n, const char* thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

// Unlike printer::listing, gives a single unwrapped string that can end a sentence, with a word
// for the empty list.
std::string indexes(const std::vector<int>& states) {
  if (states.empty()) return "none";
  std::string text;
  for (std::size_t i = 0; i < states.size() && i < LISTED_SHOWN; ++i)
    text += (i ? ", " : "") + std::to_string(states[i]);
  if (states.size() > LISTED_SHOWN)
    text += " and " + std::to_string(states.size() - LISTED_SHOWN) + " more";
  return text;
}

void print_states(printer& p, const comparison& c) {
  std::string text = counted(c.states.size(), "state") + " compared";
  std::size_t a = c.a->states.size(), b = c.b->states.size();
  // The second test catches runs of equal size that hold different states: with 200 each and 150
  // in common, the row reads "150 states compared, those both hold (A holds 200, B 200)".
  if (a != b || c.states.size() != a)
    text += ", those both hold (A holds " + std::to_string(a) + ", B " + std::to_string(b) + ")";
  p.row("states", text);
  // One run without digests is enough to withhold this statement; the runs concerned are then
  // named instead.
  if (c.undigested.empty()) {
    p.under("each state's digest the same in every run");
    return;
  }
  std::vector<std::string> names;
  for (const run* r : c.undigested) names.push_back(text::printable(r->file));
  p.under("not checked to be the same states: no state digests (written before they were) in");
  p.listing(" ", names);
}

void print_noise(printer& p, const comparison& c) {
  if (!c.tells_noise()) {
    p.row("noise", "cannot tell noise from change: give --baseline C (A's player run again on"
                   " these states)");
    p.under("or a replay's --json made with --repeat");
    return;
  }
  std::string from;
  // Both sources may apply, giving "the baseline differs from A or repeated runs disagree".
  if (c.noise.baseline) from = "the baseline differs from A";
  if (c.noise.repeats) from += std::string(from.empty() ? "" : " or ") + "repeated runs disagree";
  p.row("noise", counted(c.unstable.size(), "unstable state") + " (" + from + " there)");
  if (c.noise.baseline_missing)
    p.under(counted(c.noise.baseline_missing, "compared state") + " not in the baseline, taken as stable");
}

// Gives items such as "12 (2,1 -> none)", in the order of c.differing, for the changes whose
// stable mark equals the one asked for.
std::vector<std::string> change_items(const comparison& c, bool stable) {
  std::vector<std::string> items;
  for (const step_change& d : c.differing)
    if (d.stable == stable)
      items.push_back(std::to_string(d.index) + " (" + step_words(d.a) + " -> " +
                      step_words(d.b) + ")");
  return items;
}

void print_differing(printer& p, const comparison& c) {
  std::string text = std::to_string(c.differing.size()) + " of " + std::to_string(c.states.size());
  if (c.tells_noise())
    text += ": " + std::to_string(c.differing_stable) + " on stable states, " +
            std::to_string(c.differing_unstable) + " on unstable";
  p.row("differing steps", text);
  if (!c.tells_noise()) {
    if (!c.differing.empty()) p.listing("states (A -> B)", change_items(c, true));
    return;
  }
  if (c.differing.empty()) return;
  p.under("states (A -> B)");
  // Both leads are eight characters wide, the shorter one padded, so that the two lists' items
  // line up. An empty side is skipped, as listing would print its bare lead.
  if (c.differing_stable) p.listing("stable  ", change_items(c, true));
  if (c.differing_unstable) p.listing("unstable", change_items(c, false));
}

std::string percentile_words(const percentiles& f) {
  // Without samples the percentiles stand for nothing, and zeros would look like measured times.
  if (!f.count) return "none";
  return format("p50 %.3f", f.p50) + format("  p90 %.3f", f.p90) + format("  p99 %.3f ms", f.p99);
}

std::string difference_words(const difference& d) {
  return "median " + interval_words(d.median) + ", p99 " + interval_words(d.p99);
}

// "16.18 to 16.46", each load with its cores when the runs' cores differ.
std::string load_words(const run& r, bool with_cores) {
  std::string text;
  // A missing load still fills its place, as in "not told to 16.46", so that an end load is not
  // read as a start load.
  for (const std::optional<machine_load>& l : {r.load_at_start, r.load_at_end}) {
    text += text.empty() ? "" : " to ";
    text += !l ? "not told"
               : format("%.2f", l->load) + (with_cores ? " on " + std::to_string(l->cores) + " cores" : "");
  }
  return text;
}

// Each run's load at its start and end, when both tell it; and one line
// when they differ clearly, as the times then measure the machine too.
void print_load(printer& p, const comparison& c) {
  if (!load_per_core(*c.a) || !load_per_core(*c.b)) return;
  // Gathers the distinct core counts of up to four loads. A single count is named once, before the
  // loads; with several, each load carries its own, since the same load weighs differently on 8
  // cores than on 64.
  std::set<unsigned> cores;
  for (const run* r : {c.a, c.b})
    for (const std::optional<machine_load>& l : {r->load_at_start, r->load_at_end})
      if (l) cores.insert(l->cores);
  bool one = cores.size() == 1;
  p.row("machine", std::string("load (1 min") +
                       (one ? ", on " + std::to_string(*cores.begin()) + " cores" : "") + ") A " +
                       load_words(*c.a, !one) + ", B " + load_words(*c.b, !one));
  if (clearly_different_loads(*c.a, *c.b))
    p.under("runs under clearly different loads: the time differences are partly the machine's");
}

void print_time(printer& p, const char* label, const time_figures& t) {
  p.row(label, "A  " + percentile_words(t.a));
  p.under("B  " + percentile_words(t.b));
  if (!t.paired) return;
  p.under("B - A  " + difference_words(t.b_less_a) + ", over " + counted(t.paired, "state"));
  // The comparison must set c_less_a wherever it sets across_runs, because it is read below
  // without a test.
  if (!t.across_runs) return;
  p.under(format("across runs: C - A median %+.3f ms", t.c_less_a->median.estimate) +
          format(", p99 %+.3f ms", t.c_less_a->p99.estimate) + ", so B - A " +
          difference_words(*t.across_runs));
}

// Each band of sizes, where the states are of more than one.
void print_bands(printer& p, const comparison& c) {
  if (c.bands.size() < 2) return;
  bool first = true;
  for (const band_figures& b : c.bands) {
    std::string text = band_words(b) + ", " + counted(b.states, "state");
    first ? p.row("by size", text) : p.under(text);
    first = false;
    for (auto [name, t] : {std::pair{"decision", &b.decision}, std::pair{"headroom", &b.headroom}}) {
      // A band can have paired times for one of the two figures and not the other, which is then
      // left out.
      if (!t->paired) continue;
      const difference& d = t->judged();
      p.under(std::string("  ") + name + " A p99 " + format("%.3f", t->a.p99) + ", B p99 " +
              format("%.3f", t->b.p99) + "; B - A " + difference_words(d) +
              (t->across_runs ? " across runs" : ""));
    }
  }
}

std::string late_words(const late_figures& late) {
  std::string text = std::to_string(late.states.size());
  if (late.states.empty()) return text;
  std::string causes;
  for (const auto& [cause, n] : late.by_cause)
    causes += (causes.empty() ? "" : ", ") + cause + " " + std::to_string(n);
  return text + " (" + causes + ")";
}

void print_late(printer& p, const comparison& c) {
  p.row("late", "A " + late_words(c.a_late) + ", B " + late_words(c.b_late));
  // When the same states are late in both runs there is nothing to list. Otherwise both lines
  // print, an empty one as "none".
  if (c.late_in_a_only.empty() && c.late_in_b_only.empty()) return;
  p.under("late in A only: " + indexes(c.late_in_a_only));
  p.under("late in B only: " + indexes(c.late_in_b_only));
}

// A note's value, or a figure of its values, as the shortest text that
// reads back as it: a note that changed by little shows that it changed.
std::string number_words(double x) { return command_line::shortest_text(x); }

void print_notes(printer& p, const comparison& c) {
  // Shared by both loops, so that the label appears once, on whichever entry comes first. If it is
  // still true after them, neither kind of note was found.
  bool first = true;
  for (const note_figures& n : c.notes) {
    std::string text = n.name + ": A mean " + number_words(n.a_mean) + " median " +
                       number_words(n.a_median) + " (" + counted(n.a_count, "state") +
                       "), B mean " + number_words(n.b_mean) + " median " +
                       number_words(n.b_median) + " (" + counted(n.b_count, "state") + ")";
    first ? p.row("notes", text) : p.under(text);
    first = false;
    std::vector<std::string> items;
    for (const note_figures::change& m : n.most_changed)
      items.push_back(std::to_string(m.index) + " (" + number_words(m.a) + " to " +
                      number_words(m.b) + ")");
    if (!items.empty()) p.listing("  changed most at", items);
  }
  for (const text_figures& t : c.texts) {
    std::string text = t.name + " (text): " + counted(t.changed.size(), "state") + " changed" +
                       (t.changed.empty() ? "" : ": " + indexes(t.changed));
    first ? p.row("notes", text) : p.under(text);
    first = false;
  }
  if (first) p.row("notes", "none in either run");
}

// Sums over one or more comparisons. Entry i of a_ms and of b_ms must come from the same state, so
// the two are only ever extended together.
struct tally {
  std::size_t compared = 0, differing = 0, a_late = 0, b_late = 0;
  std::vector<double> a_ms, b_ms;  // decision times on the states both timed
};

std::string tally_words(const tally& t) {
  // The verb follows the number that differ, not the number compared: "1 of 200 steps differs".
  std::string text = std::to_string(t.differing) + " of " + counted(t.compared, "step") +
                     (t.differing == 1 ? " differs" : " differ");
  // The interval is worked out afresh from all the pooled times, as the medians of separate
  // comparisons cannot be combined into the median of the whole.
  if (!t.a_ms.empty())
    text += ", decision time B - A median " +
            interval_words(bootstrap_difference(t.a_ms, t.b_ms).median);
  return text + ", late A " + std::to_string(t.a_late) + ", B " + std::to_string(t.b_late);
}

void add_to(tally& t, const comparison& c) {
  t.compared += c.states.size();
  t.differing += c.differing.size();
  t.a_late += c.a_late.states.size();
  t.b_late += c.b_late.states.size();
  // A state timed by only one run adds no time, so the time difference may rest on fewer states
  // than the count of steps does.
  for (const state_pair& p : c.states)
    if (p.a->decision_ms() && p.b->decision_ms()) {
      t.a_ms.push_back(*p.a->decision_ms());
      t.b_ms.push_back(*p.b->decision_ms());
    }
}

}  // namespace

std::string summary_words(const comparison& c) { return pooled_words({&c}); }

// The pointers must not be null. An empty list gives "0 of 0 steps differ, late A 0, B 0".
std::string pooled_words(const std::vector<const comparison*>& all) {
  tally t;
  for (const comparison* c : all) add_to(t, *c);
  return tally_words(t);
}

std::string step_words(const std::optional<step_pair>& step) {
  return step ? std::to_string((*step)[0]) + "," + std::to_string((*step)[1]) : "none";
}

// The estimate shows its sign even when positive, as it is a difference; the bounds show only a
// minus. The percent sign is doubled because the text passes through snprintf.
std::string interval_words(const interval& i) {
  return format("%+.3f ms", i.estimate) + format(" (95 %% %.3f", i.low) +
         format(" to %.3f)", i.high);
}

std::string run_words(const run& r) {
  return text::printable(r.file) + " (" + r.kind + (r.about.empty() ? "" : ", " + r.about) + ", " +
         counted(r.states.size(), "state") + ")";
}

// Passed thresholds replace the whole summary. Otherwise, where noise can be told, only changes on
// stable states count: five differing steps, all on unstable states, read "0 stable states with
// another step".
std::string result_words(const comparison& c, const std::vector<std::string>& passed) {
  if (!passed.empty()) {
    std::string text;
    for (const std::string& p : passed) text += (text.empty() ? "" : "; ") + p;
    return text;
  }
  std::string text = c.differing.empty()
                         ? "no step differs"
                         : counted(c.tells_noise() ? c.differing_stable : c.differing.size(),
                                   c.tells_noise() ? "stable state" : "state") +
                               " with another step";
  if (c.decision.paired)
    text += ", B's median decision time " + interval_words(c.decision.b_less_a.median);
  return text + "; no threshold passed";
}

void print_comparison(std::FILE* to, const comparison& c, const std::vector<std::string>& passed) {
  printer p(to);
  std::fprintf(to, "match-compare: A %s\n", run_words(*c.a).c_str());
  // Indented by the width of "match-compare: ", so that the letters A, B and C stand in one
  // column.
  std::fprintf(to, "               B %s\n", run_words(*c.b).c_str());
  if (c.baseline) std::fprintf(to, "      baseline C %s\n", run_words(*c.baseline).c_str());
  print_states(p, c);
  print_noise(p, c);
  print_differing(p, c);
  print_load(p, c);
  print_time(p, "decision time", c.decision);
  print_time(p, "headroom", c.headroom);
  print_bands(p, c);
  print_late(p, c);
  p.row("offers", "A " + counted(std::size_t(c.a_offered), "step") + " sent as an offer (" +
                      std::to_string(c.a_offers) + " made), B " +
                      std::to_string(c.b_offered) + " (" + std::to_string(c.b_offers) + " made)");
  print_notes(p, c);
  std::fprintf(to, "result: %s\n", result_words(c, passed).c_str());
}

}  // namespace compare
