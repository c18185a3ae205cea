// What the report page needs of a match, gathered one line at a time: every
// step, each state's fields with a bounded sample of its triples, and the
// few facts other lines give. A match of any size is drawn from it while
// holding one line of the transcript, and the page grows with the steps,
// not with the bytes of the states.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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
  // The states as the page's rows, as JSON text, separated by commas.
  std::string state_rows;
  std::map<int, double> state_ms;  // when each state arrived, by its index
  std::vector<transcript::step_record> steps;  // in order
  std::vector<std::string> endings;            // how the match ended, in order
  std::vector<std::string> agent_bytes;        // why the agent sent bytes it did not owe

  // Adds one line of the transcript, as a stream reads it.
  void take(const transcript::entry& e);

  void add_state(const transcript::state_record& s, const nlohmann::json& line);
  // What any line adds beyond its record: the grids' arrival, an ending,
  // bytes the agent owed nobody.
  void note(const nlohmann::json& line);
};

// The names of a state's row's columns, in the order the row holds them:
// the page's script finds each field by its name.
nlohmann::json state_column_names();

// The digest of a whole match already in memory.
page_digest digest_of(const transcript::match& m);

// The digest of the transcript at `path`, read one line at a time, so that a
// match of any size costs about its page, not its file; `error` holds what
// is wrong with a file that cannot be read, `cut` a last line left out.
page_digest digest_file(const std::string& path, std::optional<transcript::read_error>& error,
                        std::optional<transcript::read_error>& cut);

}  // namespace match_report
