/*
 * Escapes text for a terminal and quotes it for a POSIX shell. printable decodes one UTF-8
 * character at a time and copies it, or writes an escape when it is unsuitable or malformed.
 * shell_command joins words that shell_word has quoted where needed. Nothing here keeps state
 * between calls.
 */
#include "lib/text/safe_text.h"

#include <cstdint>
#include <cstdio>

namespace text {
namespace {

// The length of the UTF-8 character at the start of `text`, and its code
// point; 0 when the bytes are no well-formed character (a stray or cut-short
// byte, an overlong form, a surrogate, past U+10FFFF).
std::size_t utf8_character(std::string_view text, char32_t& code) {
  // Reads the first byte unchecked, so `text` must not be empty; printable's loop sees to that.
  unsigned char first = static_cast<unsigned char>(text[0]);
  // The leading bits give the length: 0xE2 >> 4 is 14, so three bytes. A continuation byte or 0xF8
  // and above gives 0.
  std::size_t length = first < 0x80 ? 1 : first >> 5 == 6 ? 2 : first >> 4 == 14 ? 3
                     : first >> 3 == 30 ? 4 : 0;
  if (length == 0 || length > text.size()) return 0;
  // The mask drops the length bits. E2 80 AE starts as 2, then becomes 0x80, then 0x202E.
  code = length == 1 ? first : first & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char next = static_cast<unsigned char>(text[i]);
    if (next >> 6 != 2) return 0;
    code = code << 6 | (next & 0x3f);
  }
  // The least code point for each length, which catches overlong forms: C0 AF decodes to 0x2F,
  // below 0x80, and is refused.
  constexpr char32_t LEAST[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < LEAST[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  return length;
}

// Control characters, and those that reorder the text around them.
bool shown_escaped(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x200e || c == 0x200f ||
         (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 ||
         c == 0x2029;
}

std::string escape(char32_t c) {
  switch (c) {
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
  }
  char text[16];
  std::snprintf(text, sizeof text, c < 0x80 ? "\\x%02x" : "\\u%04x", unsigned(c));
  return text;
}

bool shell_plain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("%+,-./:=@_").find(c) != std::string_view::npos;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t code = 0;
    std::size_t length = utf8_character(text, code);
    if (length == 0) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "\\x%02x", unsigned(static_cast<unsigned char>(text[0])));
      out += byte;
      // Skips just the one bad byte and decodes afresh from the next, so the loop always advances
      // and a good character after it survives.
      length = 1;
    } else if (shown_escaped(code)) {
      out += escape(code);
    } else {
      out += text.substr(0, length);
    }
    text.remove_prefix(length);
  }
  return out;
}

std::string shell_word(std::string_view text) {
  // An empty word is not plain: it must come out as '' or the shell would drop it.
  bool plain = !text.empty();
  for (char c : text) plain = plain && shell_plain(c);
  if (plain) return std::string(text);
  std::string out = "'";
  // A single quote can't be escaped inside single quotes, so it closes them, adds \' and reopens:
  // it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string shell_command(std::span<const std::string> words) {
  std::string out;
  // shell_word never returns an empty string, so `out` is empty only before the first word.
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + shell_word(w);
  return out;
}

}  // namespace text
