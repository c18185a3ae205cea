// The quick parser against the tree: every fixture and a few thousand
// mutants of them read both ways, with the records alone kept, give the same
// entries, the same verdict and the same fault on the same line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lib/transcript/lines.h"
#include "lib/transcript/quick_lines.h"
#include "lib/transcript/step_spool.h"
#include "lib/transcript/stream.h"
#include "tests/support/file_text.h"
#include "tests/support/transcripts.h"

namespace {

// Everything an entry holds, as text.
std::string entry_text(const transcript::entry& e) {
  nlohmann::json facts = {{"number", e.number}, {"kind", int(e.kind)},
                          {"line", transcript::line_text(e.line)}};
  if (e.kind == transcript::line_kind::grids)
    facts["grids"] = {e.grids.status, e.grids.extra, e.grids.grid_a, e.grids.grid_b};
  if (e.kind == transcript::line_kind::state) {
    const transcript::state_record& s = e.state;
    facts["state"] = {s.index, s.ms, s.status, s.extra, s.primary_record, s.secondary_records,
                      s.pairs, s.triples, s.digest ? nlohmann::json(*s.digest) : nullptr};
  }
  if (e.kind == transcript::line_kind::step || e.kind == transcript::line_kind::decision) {
    const transcript::step_record& s = e.step;
    facts["step"] = transcript::account_json(s);
    facts["step"]["index"] = s.index;
    facts["step"]["ms"] = s.ms;
    facts["step"]["step"] = s.step;
    if (s.latency_ms) facts["step"]["latency_ms"] = *s.latency_ms;
  }
  return facts.dump();
}

struct reading {
  std::vector<std::string> entries;
  std::string end;  // the fault, or the cut, described
  std::int64_t quick = 0;
};

reading read_by(const std::string& text, bool tree_only) {
  transcript::stream in(text, "t.jsonl");
  in.records_only();
  if (tree_only) in.by_tree_only();
  reading r;
  for (transcript::entry e; in.next(e);) r.entries.push_back(entry_text(e));
  if (in.error()) r.end = "error " + transcript::describe(*in.error());
  if (in.cut()) r.end = "cut " + transcript::describe(*in.cut());
  r.quick = in.read_quickly();
  return r;
}

// Both ways; how many lines the quick parser took.
std::int64_t expect_same(const std::string& text) {
  reading quick = read_by(text, false), tree = read_by(text, true);
  EXPECT_EQ(quick.end, tree.end);
  EXPECT_EQ(quick.entries.size(), tree.entries.size());
  for (std::size_t i = 0; i < quick.entries.size() && i < tree.entries.size(); ++i)
    if (quick.entries[i] != tree.entries[i]) {
      ADD_FAILURE() << "entry " << i << "\n quick: " << quick.entries[i] << "\n  tree: "
                    << tree.entries[i];
      break;
    }
  EXPECT_EQ(tree.quick, 0);
  return quick.quick;
}

const char* const FIXTURES[] = {
    TRANSCRIPT_FIXTURES "/report/recording.jsonl",
    TRANSCRIPT_FIXTURES "/report/slow_replay.jsonl",
    TRANSCRIPT_FIXTURES "/report/sparring.jsonl",
    TRANSCRIPT_FIXTURES "/report/timeline.jsonl",
    TRANSCRIPT_FIXTURES "/fuzz/transcript_corpus/match.jsonl",
    TRANSCRIPT_FIXTURES "/fuzz/transcript_corpus/state_cut.jsonl",
    TRANSCRIPT_FIXTURES "/fuzz/transcript_corpus/grids_end.jsonl",
};

TEST(QuickLines, ReadEveryFixtureAsTheTreeDoes) {
  for (const char* path : FIXTURES) {
    SCOPED_TRACE(path);
    std::string text = file_text(path);
    ASSERT_FALSE(text.empty());
    std::int64_t quick = expect_same(text);
    if (transcript::quick_lines::built() && text.find("\"type\":\"state\"") != std::string::npos) {
      EXPECT_GT(quick, 0);
    }
  }
  for (const test_transcripts::broken_transcript& b : test_transcripts::broken_transcripts()) {
    SCOPED_TRACE(b.name);
    expect_same(b.text());
  }
}

// A step's facts, as a tree holds them.
std::string step_facts(const transcript::step_record& s) {
  nlohmann::json facts = transcript::account_json(s);
  facts["index"] = s.index;
  facts["ms"] = s.ms;
  facts["step"] = s.step;
  if (s.latency_ms) facts["latency_ms"] = *s.latency_ms;
  return facts.dump();
}

// The steps put aside and read back (the quick parser's, where it can) are
// the whole read's, each with its state's time.
TEST(QuickLines, ReadBackTheStepsPutAsideAsTheTreeHasThem) {
  for (const char* path : FIXTURES) {
    SCOPED_TRACE(path);
    const std::string text = file_text(path);
    auto whole = transcript::read_text(text, "t.jsonl");
    ASSERT_TRUE(std::holds_alternative<transcript::match>(whole));
    const transcript::match& m = std::get<transcript::match>(whole);
    transcript::stream in(text, "t.jsonl");
    in.records_only();
    transcript::step_spool steps;
    for (transcript::entry e; in.next(e);) ASSERT_TRUE(steps.take(e, e.step.index + 0.5));
    std::size_t i = 0;
    ASSERT_TRUE(steps.each([&](const transcript::step_record& s, std::optional<double> state_ms) {
      ASSERT_LT(i, m.steps.size());
      EXPECT_EQ(step_facts(s), step_facts(m.steps[i]));
      EXPECT_EQ(state_ms, s.index + 0.5);
      ++i;
    }));
    EXPECT_EQ(i, m.steps.size());
  }
}

// A line's start and length in `text`, for each line.
std::vector<std::pair<std::size_t, std::size_t>> lines_of(const std::string& text) {
  std::vector<std::pair<std::size_t, std::size_t>> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.emplace_back(at, end - at);
    at = end + 1;
  }
  return lines;
}

// Values a field may be given in place of its own: of every type, at every
// bound the checks draw, and the spellings the two parsers might read apart.
const char* const VALUES[] = {
    "0",           "-0",          "-0.0",        "1.0",          "1e2",          "-1",
    "2147483647",  "2147483648",  "-2147483648", "-2147483649",  "9223372036854775807",
    "9223372036854775808",        "18446744073709551615",        "18446744073709551616",
    "1e400",       "1000000000",  "1000000000.001", "0.0005",    "null",         "true",
    "false",       "\"\"",        "\"x\"",       "\"\\u0041\"",  "\"\\ud800\"",  "\"\xc3\"",
    "\"return\"",  "\"offer\"",   "\"default\"", "\"threw\"",    "\"overran\"",  "[]",
    "[1,2]",       "[1,2,3]",     "[[1,2,3]]",   "[[[[[[[[[1]]]]]]]]]",          "{}",
    "{\"a\":1}",   "{\"a\":[1]}", "\"0123456789abcdef\"",        "\"0123456789ABCDEF\"",
};

// Bytes put in place of one, or after it.
const char BYTES[] = {'0', '9', '-', '.', 'e', '"', '\\', ',', ':', '[', ']', '{', '}', ' ',
                      'n', '\t', 'x', '\x01', '\xc3', '\xff'};

struct mutant_maker {
  std::uint64_t seed = 0x2545f4914f6cdd1dull;
  std::size_t below(std::size_t n) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return std::size_t(seed % n);
  }

  // One change to one line of `text`.
  std::string make(const std::string& text) {
    auto lines = lines_of(text);
    auto [at, length] = lines[1 + below(lines.size() - 1)];
    if (length == 0) return text;
    std::string line = text.substr(at, length);
    switch (below(5)) {
      case 0: line.erase(below(line.size()), 1); break;
      case 1: line[below(line.size())] = BYTES[below(sizeof BYTES)]; break;
      case 2: line.insert(below(line.size()), 1, BYTES[below(sizeof BYTES)]); break;
      case 3: {  // a key given again, at the end
        std::size_t key = line.find("\":", below(line.size()));
        std::size_t open = key == std::string::npos ? key : line.rfind('"', key - 1);
        if (open == std::string::npos || line.back() != '}') break;
        line.insert(line.size() - 1, "," + line.substr(open, key + 2 - open) +
                                         VALUES[below(std::size(VALUES))]);
        break;
      }
      default: {  // a field's value replaced
        std::size_t key = line.find("\":", below(line.size()));
        if (key == std::string::npos) break;
        std::size_t from = key + 2, to = from;
        int depth = 0;
        bool quoted = false;
        for (; to < line.size(); ++to) {
          char c = line[to];
          if (quoted) {
            if (c == '\\') ++to;
            else if (c == '"') quoted = false;
            continue;
          }
          if (c == '"') quoted = true;
          else if (c == '[' || c == '{') ++depth;
          else if (c == ']' || c == '}') {
            if (depth == 0) break;
            --depth;
          } else if (c == ',' && depth == 0) break;
        }
        line.replace(from, to - from, VALUES[below(std::size(VALUES))]);
      }
    }
    return text.substr(0, at) + line + text.substr(at + length);
  }
};

TEST(QuickLines, ReadMutantsOfRealRecordingsAsTheTreeDoes) {
  mutant_maker mutants;
  for (const char* path : FIXTURES) {
    SCOPED_TRACE(path);
    const std::string text = file_text(path);
    for (int i = 0; i < 400; ++i) {
      std::string mutant = mutants.make(text);
      SCOPED_TRACE(mutant);
      expect_same(mutant);
      if (HasFailure()) return;  // one mutant's story is enough
    }
  }
}

}  // namespace
