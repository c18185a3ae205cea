// Arbitrary text as a transcript: the reader either reads it or says what is
// wrong with it, and never crashes, whatever a file holds. A stream that
// takes the triples out of their lines as it parses them must say the same,
// and the steps it puts aside must read back as the whole read has them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/transcript/lines.h"
#include "lib/transcript/step_spool.h"
#include "lib/transcript/stream.h"

namespace {

// A step's every fact, as the tools write it out.
std::string step_facts(const transcript::step_record& s) {
  nlohmann::json facts = transcript::account_json(s);
  facts["index"] = s.index;
  facts["ms"] = s.ms;
  facts["step"] = {s.step[0], s.step[1]};
  if (s.latency_ms) facts["latency_ms"] = *s.latency_ms;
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
  if (auto* m = std::get_if<transcript::match>(&read); m && !m->steps.empty())
    check_put_aside(text, *m);
  return 0;
}
