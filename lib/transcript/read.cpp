/*
 * Builds a whole match in memory by drawing entries from a stream until it stops and folding each
 * into the match. Order matters: a decision amends a step that an earlier entry stored.
 */
#include "lib/transcript/read.h"

#include <algorithm>

#include "lib/text/safe_text.h"
#include "lib/transcript/stream.h"

namespace transcript {

std::string describe(const read_error& e) {
  std::string where = text::printable(e.file);
  if (e.line > 0) where += ":" + std::to_string(e.line);
  return where + ": " + text::printable(e.what);
}

void take_decision(std::vector<step_record>& steps, const step_record& decided) {
  // The steps are in the order of their states: the step is found by
  // halving, and the reader's checks made sure it is there, awaiting this.
  step_record& step = *std::lower_bound(
      steps.begin(), steps.end(), decided.index,
      [](const step_record& s, int i) { return s.index < i; });
  // With steps 3, 5 and 8, a decision for 5 merges into the second.
  merge_account(step, decided);
  // Settled after the merge, so that the cause is judged on the combined account.
  settle_cause(step);
}

void append(match& m, entry e) {
  switch (e.kind) {
    case line_kind::header:
      // Copied, since the same line is still moved into `lines` below.
      m.header = e.line;
      m.source = e.line["source"].get<std::string>();
      break;
    case line_kind::grids:
      m.grid_a = e.grids.grid_a;
      m.grid_b = e.grids.grid_b;
      m.grids_extra = e.grids.extra;
      break;
    case line_kind::state:
      m.states.push_back(std::move(e.state));
      break;
    case line_kind::step:
      m.steps.push_back(e.step);
      break;
    case line_kind::decision:
      take_decision(m.steps, e.step);
      break;
    case line_kind::other:
      break;
  }
  m.lines.push_back(std::move(e.line));
}

namespace {

std::variant<match, read_error> read_all(stream& in) {
  match m;
  entry e;
  while (in.next(e)) append(m, std::move(e));
  // An error discards everything gathered; a cut last line keeps the match.
  if (in.error()) return *in.error();
  m.cut = in.cut();
  return m;
}

}  // namespace

std::variant<match, read_error> read_text(std::string_view text, const std::string& name) {
  stream in(text, name);
  return read_all(in);
}

std::variant<match, read_error> read_file(const std::string& path) {
  stream in(path);
  return read_all(in);
}

}  // namespace transcript
