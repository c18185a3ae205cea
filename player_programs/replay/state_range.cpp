/*
 * Reads a word such as "10..19" or "7" as an inclusive range of state indexes and writes one back
 * as text; a malformed half or a reversed pair gives nothing.
 */
#include "player_programs/replay/state_range.h"

#include "lib/options/numbers.h"

namespace replay {
namespace {

// A whole word of decimal digits, as an index.
std::optional<int> index_of(std::string_view digits) {
  int value = 0;
  if (digits.empty() || digits[0] < '0' || digits[0] > '9') return std::nullopt;
  if (!command_line::whole_number(digits, value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<state_range> parse_state_range(std::string_view word) {
  std::size_t dots = word.find("..");
  // Without "..", dots is npos and substr takes the whole word, so "7" becomes 7 to 7; "5.."
  // leaves an empty second half, which index_of refuses.
  std::optional<int> first = index_of(word.substr(0, dots));
  std::optional<int> last =
      dots == std::string_view::npos ? first : index_of(word.substr(dots + 2));
  if (!first || !last || *last < *first) return std::nullopt;
  return state_range{*first, *last};
}

std::string range_text(const state_range& r) {
  std::string text = std::to_string(r.first);
  return r.first == r.last ? text : text + ".." + std::to_string(r.last);
}

}  // namespace replay
