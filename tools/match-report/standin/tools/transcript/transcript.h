// Stand-in for the transcript reader, in the shape its users rely on: just
// enough of it to build and test the report until the reader itself is in
// the tree (tools/transcript/ then takes its place).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "link/messages.h"

namespace transcript {

struct state_record {
  int index = 0;
  double ms = 0;
  std::int32_t extra = 0;
  record_data primary_record{};
  secondary_data secondary_records{};
  pairs_data pairs{};
  triples_data triples;
};

struct step_record {
  int index = 0;
  double ms = 0;
  step_pair step{};
  std::optional<double> latency_ms, decision_ms;
  std::optional<bool> late;
};

struct match {
  nlohmann::json header;
  std::string source;
  grid_a_data grid_a{};
  grid_b_data grid_b{};
  std::int32_t grids_extra = 0;
  std::vector<state_record> states;
  std::vector<step_record> steps;
  std::vector<nlohmann::json> lines;
};

struct read_error {
  std::string file;
  int line = 0;
  std::string what;
};

std::string describe(const read_error& e);
std::variant<match, read_error> read_file(const std::string& path);
std::variant<match, read_error> read_text(std::string_view text, const std::string& name);

}  // namespace transcript
