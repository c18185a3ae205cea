// Numbers read from text (a command line, a transcript's options), and
// numbers written as text for people (a player's notes): the one place that
// turns a word into a number and a number into a word, alike with every
// standard library.
// Whole numbers go through std::from_chars; decimal ones cannot, since
// libc++ before 17 has no floating-point from_chars, and std::strtod follows
// the C locale, which a player linked into the replay may change.
#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace command_line {

// The whole of `text` as a whole number, with nothing before or after it
// (no sign for an unsigned type, no '+', no spaces).
template <class N>
bool whole_number(std::string_view text, N& out) {
  static_assert(std::is_integral_v<N>, "a decimal number is read by decimal_number");
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

// The whole of `text` as a finite decimal number: an optional '-', digits
// with an optional fraction ("2", "0.5", ".5", "2."), and an optional
// exponent ("1e-3", "1E+06"), as std::from_chars reads one; nothing before
// or after it, no "inf" or "nan", nothing out of a double's range. Read the
// same whatever the locale; `out` is left as it was when the text is no such
// number.
bool decimal_number(std::string_view text, double& out);

// The shortest text that reads back as the same double: 725.207573, not
// 725.2075730000004 (unless that is another double), 7 for 7.0, 1e+100;
// "inf", "-inf" and "nan" as they are. std::to_chars with no precision
// gives it in libstdc++ and in libc++.
std::string shortest_text(double value);

}  // namespace command_line
