#include "lib/transcript/step_spool.h"

#include <algorithm>

#include "lib/transcript/line_checks.h"
#include "lib/transcript/lines.h"

namespace transcript {
namespace {

// A record as one line of text: every fact the reader took from its line,
// as it was, and beside it the time of its state's line, when given.
std::string step_text(const step_record& s, std::optional<double> state_ms) {
  line l = line::object();
  put_fields<step_record>(STEP_FIELDS, s, l);
  if (state_ms) l["state_line_ms"] = *state_ms;
  put_account(l, s);
  return line_text(l);
}

// What step_text wrote; nothing for any other text. The quick parser reads
// what it can (all a step_text writes but an escaped text), as the tree would.
std::optional<step_record> step_of_text(const std::string& text,
                                        std::optional<double>& state_ms, quick_lines& quick) {
  step_record quickly{};
  if (quick.take_step_text(text, quickly, state_ms)) return quickly;
  try {
    nlohmann::json l = nlohmann::json::parse(text);
    step_record s{};
    take_fields<step_record>(STEP_FIELDS, l, s);
    state_ms.reset();
    if (l.contains("state_line_ms")) state_ms = l["state_line_ms"].get<double>();
    read_account(l, s);
    return s;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  } catch (const invalid&) {
    return std::nullopt;
  }
}

}  // namespace

bool step_spool::take(const entry& e, std::optional<double> state_ms) {
  if (e.kind == line_kind::step) return steps_.add(step_text(e.step, state_ms));
  if (e.kind != line_kind::decision) return true;
  decided_.emplace_back(e.step.index, decisions_.end());
  return decisions_.add(step_text(e.step, std::nullopt));
}

bool step_spool::taken_in(step_record& step) {
  auto [first, last] = std::equal_range(
      decided_.begin(), decided_.end(), std::pair<int, std::int64_t>(step.index, 0),
      [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text;
  std::optional<double> unused;
  for (auto d = first; d != last; ++d) {
    std::optional<step_record> decision;
    if (decisions_.read_at(d->second, text)) decision = step_of_text(text, unused, quick_);
    if (!decision) {
      error_ = decisions_.error().empty() ? "a step put aside does not read back"
                                          : decisions_.error();
      return false;
    }
    merge_account(step, *decision);
    settle_cause(step);
  }
  return true;
}

bool step_spool::each(const step_reader& read) {
  if (!error().empty()) return false;
  // Decisions come in the order their workers returned: by step, and in
  // the order they came for one step, they are found by halving.
  std::stable_sort(decided_.begin(), decided_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  steps_.rewind();
  std::string text;
  while (steps_.next(text)) {
    std::optional<double> state_ms;
    std::optional<step_record> step = step_of_text(text, state_ms, quick_);
    if (!step) {
      error_ = "a step put aside does not read back";
      return false;
    }
    if (!taken_in(*step)) return false;
    read(*step, state_ms);
  }
  return error().empty();
}

std::string step_spool::error() const {
  if (!error_.empty()) return error_;
  if (!steps_.error().empty()) return steps_.error();
  return decisions_.error();
}

}  // namespace transcript
