/*
 * Draws grids and states from one seeded generator and flattens them into the bytes that are sent.
 * Every draw advances the same generator, so a seed repeats a match only while the calls, and the
 * draws inside them, keep their order and number.
 */
#include "programs/sparring/content.h"

#include "link/wire.h"

namespace sparring {
namespace {

void put(std::string& out, std::int32_t value) {
  wire::value_bytes bytes = wire::encode(value);
  out.append(bytes.data(), bytes.size());
}

template <std::size_t N>
void put(std::string& out, const std::array<std::int32_t, N>& row) {
  for (std::int32_t v : row) put(out, v);
}

// Rows follow one another with nothing between them. The one-row overload must stay above: the
// arguments are std types, so a later declaration in this namespace would not be found.
template <std::size_t ROWS, std::size_t COLUMNS>
void put(std::string& out, const std::array<std::array<std::int32_t, COLUMNS>, ROWS>& rows) {
  for (const auto& row : rows) put(out, row);
}

}  // namespace

grids_message content_maker::grids() {
  grids_message g;
  for (auto& row : g.grid_a)
    for (auto& v : row) v = between(0, 9);
  for (auto& row : g.grid_b)
    for (auto& v : row) v = between(0, 9);
  return g;
}

state_message content_maker::state(int min_count, int max_count) {
  state_message s;
  s.extra = between(0, 1000);
  // Four of these 16 values, -3 to 0, are not positive, so about a quarter of states forbid a
  // nonzero step[1] under the stock rule.
  for (auto& v : s.primary_record) v = between(-3, 12);
  for (auto& row : s.secondary_records)
    for (auto& v : row) v = between(-100, 100);
  for (auto& row : s.pairs)
    for (auto& v : row) v = between(0, 20);
  s.triples.resize(std::size_t(between(min_count, max_count)));
  for (auto& entry : s.triples)
    for (auto& v : entry) v = between(-1000, 1000);
  return s;
}

std::string encode_header(std::int32_t status, std::int32_t extra) {
  std::string out;
  put(out, status);
  put(out, extra);
  return out;
}

std::string encode(const grids_message& g) {
  std::string out = encode_header(g.status, g.extra);
  if (g.status == 0) return out;
  put(out, g.grid_a);
  put(out, g.grid_b);
  return out;
}

std::string encode(const state_message& s) {
  return encode(s, std::int32_t(s.triples.size()));
}

std::string encode(const state_message& s, std::int32_t count) {
  std::string out = encode_header(s.status, s.extra);
  // Status 0 ends the exchange, so the message is its header alone.
  if (s.status == 0) return out;
  put(out, s.primary_record);
  put(out, s.secondary_records);
  put(out, s.pairs);
  put(out, count);
  for (const triple_entry& entry : s.triples) put(out, entry);
  return out;
}

}  // namespace sparring
