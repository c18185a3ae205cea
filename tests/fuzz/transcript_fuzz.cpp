// Arbitrary text as a transcript: the reader either reads it or says what is
// wrong with it, and never crashes, whatever a file holds. A stream that
// takes the triples out of their lines as it parses them must say the same,
// and the steps it puts aside must read back as the whole read has them. A
// stream that keeps the records alone reads states, steps and decisions
// through the quick parser: it must hand over what the tree does, line by
// line, and end as the tree ends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/transcript/lines.h"
#include "lib/transcript/step_spool.h"
#include "lib/transcript/stream.h"

namespace {

// A step's every fact, as the spool puts it aside.
std::string step_facts(const transcript::step_record& s) {
  transcript::line facts = transcript::line::object();
  transcript::put_fields<transcript::step_record>(transcript::STEP_FIELDS, s, facts);
  transcript::put_account(facts, s);
  return transcript::line_text(facts);
}

// The steps a stream puts aside, read back, against the whole read's.
void check_put_aside(std::string_view text, const transcript::match& m) {
  transcript::stream in(text, "fuzz");
  transcript::step_spool steps;
  for (transcript::entry e; in.next(e);) steps.take(e);
  std::size_t i = 0;
  bool read = steps.each([&](const transcript::step_record& s, std::optional<double>) {
    if (i >= m.steps.size() || step_facts(s) != step_facts(m.steps[i])) __builtin_trap();
    ++i;
  });
  if (read && i != m.steps.size()) __builtin_trap();
}

// Every fact of an entry, as text.
std::string entry_facts(const transcript::entry& e) {
  std::string facts = std::to_string(e.number) + " " + std::to_string(int(e.kind)) + " " +
                      transcript::line_text(e.line);
  if (e.kind == transcript::line_kind::state) {
    const transcript::state_record& s = e.state;
    nlohmann::json v = {s.index, s.ms, s.status, s.extra, s.primary_record,
                        s.secondary_records, s.pairs, s.triples,
                        s.digest ? nlohmann::json(*s.digest) : nullptr};
    facts += v.dump();
  }
  if (e.kind == transcript::line_kind::step || e.kind == transcript::line_kind::decision)
    facts += step_facts(e.step);
  return facts;
}

// The quick parser against the tree, both with the records alone kept.
std::string records_read(std::string_view text, bool tree_only, std::vector<std::string>& out) {
  transcript::stream in(text, "fuzz");
  in.records_only();
  if (tree_only) in.by_tree_only();
  for (transcript::entry e; in.next(e);) out.push_back(entry_facts(e));
  if (in.error()) return transcript::describe(*in.error());
  return in.cut() ? "cut " + transcript::describe(*in.cut()) : "(read)";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = transcript::read_text(text, "fuzz");
  std::string whole = "(read)";
  if (auto* e = std::get_if<transcript::read_error>(&read)) whole = transcript::describe(*e);

  transcript::stream lean(text, "fuzz");
  lean.triples_in_records_only();
  transcript::entry e;
  while (lean.next(e)) {
  }
  std::string streamed = lean.error() ? transcript::describe(*lean.error()) : "(read)";
  if (streamed != whole) __builtin_trap();
  std::vector<std::string> quick, tree;
  std::string quick_end = records_read(text, false, quick);
  if (quick_end != records_read(text, true, tree) || quick != tree) __builtin_trap();
  if (quick_end.rfind("cut ", 0) != 0 && quick_end != whole) __builtin_trap();
  if (auto* m = std::get_if<transcript::match>(&read); m && !m->steps.empty())
    check_put_aside(text, *m);
  return 0;
}
