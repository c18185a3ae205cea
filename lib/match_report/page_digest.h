// What the report page needs of a match, gathered one line at a time: every
// step, each state's fields with a bounded sample of its triples, and the
// few facts other lines give. The states' rows and the steps are put aside
// on disk as they come (lib/text/spool.h), so that a match of any
// size and length is drawn while holding one line of the transcript.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/text/spool.h"
#include "lib/transcript/step_spool.h"
#include "lib/transcript/stream.h"

namespace match_report {

// Triples of each state the page carries; the inspector says how many more
// the state had.
inline constexpr std::size_t SAMPLED_TRIPLES = 1000;

struct page_digest {
  nlohmann::json header;
  std::string source;
  grid_a_data grid_a{};
  grid_b_data grid_b{};
  bool grids_arrived = false;
  int states = 0;
  // Every step, in order, with when its state's line was written; read back
  // with steps.each.
  transcript::step_spool steps;
  // Whether a step has the server's own measure of its latency.
  bool server_measured = false;
  std::vector<std::string> endings;      // how the match ended, in order
  std::vector<std::string> agent_bytes;  // why the agent sent bytes it did not owe

  // Adds one line of the transcript, as a stream reads it; false when what
  // it puts aside could not be written (error()).
  bool take(const transcript::entry& e);

  void add_state(const transcript::state_record& s);
  // What any line adds beyond its record: the grids' arrival, an ending,
  // bytes the agent owed nobody.
  void note(const nlohmann::json& line);

  // The states as the page's rows, as JSON texts, each handed to `row` in
  // order; false when what was put aside could not be read back.
  bool each_state_row(const std::function<void(std::string_view)>& row) const;
  // What went wrong with the files the rows and steps went to; empty while
  // nothing has.
  std::string error() const;

 private:
  mutable text::spool state_rows_;
  // The last state's index and when its line was written: its step comes
  // right after it.
  std::optional<std::pair<int, double>> last_state_;
};

// The names of a state's row's columns, in the order the row holds them:
// the page's script finds each field by its name.
nlohmann::json state_column_names();

// The digest of a whole match already in memory.
page_digest digest_of(const transcript::match& m);

// The digest of the transcript at `path`, read one line at a time, so that a
// match of any size costs about its page, not its file; `error` holds what
// is wrong with a file that cannot be read, `cut` a last line left out. It
// stops at the first line it cannot put aside: the digest's error() says why.
page_digest digest_file(const std::string& path, std::optional<transcript::read_error>& error,
                        std::optional<transcript::read_error>& cut);

}  // namespace match_report
