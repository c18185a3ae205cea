#include "lib/options/numbers.h"

#include <cmath>
#include <locale>
#include <sstream>
#include <string>

namespace command_line {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Skips the digits at `at`; how many there were.
std::size_t skip_digits(std::string_view text, std::size_t& at) {
  std::size_t first = at;
  while (at < text.size() && is_digit(text[at])) ++at;
  return at - first;
}

// Whether `text` is a decimal number of the shape decimal_number reads.
bool decimal_shape(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && text[at] == '-') ++at;
  std::size_t digits = skip_digits(text, at);
  if (at < text.size() && text[at] == '.') {
    ++at;
    digits += skip_digits(text, at);
  }
  if (digits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    if (skip_digits(text, at) == 0) return false;
  }
  return at == text.size();
}

}  // namespace

bool decimal_number(std::string_view text, double& out) {
  if (!decimal_shape(text)) return false;
  // The shape is checked above; the stream, in the classic locale, only
  // converts (correctly rounded, as strtod does in every library), and must
  // take the whole text.
  std::istringstream in{std::string(text)};
  in.imbue(std::locale::classic());
  double value = 0;
  if (!(in >> value) || !std::isfinite(value)) return false;
  if (in.peek() != std::istringstream::traits_type::eof()) return false;
  out = value;
  return true;
}

std::string shortest_text(double value) {
  char text[32];  // the longest, "-2.2250738585072014e-308", takes 24
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string("?");
}

}  // namespace command_line
