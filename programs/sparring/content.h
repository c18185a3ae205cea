// What the sparring server sends: random but repeatable grids and states,
// in the agent's own message types, and their bytes on the wire. A seed
// gives the same match with any standard library on any platform
// (content_generator.h).
#pragma once

#include <cstdint>
#include <string>

#include "link/layouts.h"
#include "programs/sparring/content_generator.h"

namespace sparring {

class content_maker {
 public:
  explicit content_maker(std::uint32_t seed) : random_(seed) {}
  grids_message grids();
  // A state with min_count..max_count triples; primary_record[2] is
  // sometimes 0 or negative, so that both ways of the decision are exercised.
  state_message state(int min_count, int max_count);

 private:
  std::int32_t between(std::int32_t low, std::int32_t high) { return random_.between(low, high); }
  content_generator random_;
};

std::string encode_header(std::int32_t status, std::int32_t extra);
std::string encode(const grids_message& grids);
// The count is the number of triples unless `count` says otherwise (for
// messages that lie about it on purpose).
std::string encode(const state_message& state);
std::string encode(const state_message& state, std::int32_t count);

}  // namespace sparring
