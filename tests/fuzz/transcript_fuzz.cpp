// Arbitrary text as a transcript: the reader either reads it or says what is
// wrong with it, and never crashes, whatever a file holds. A stream that
// takes the triples out of their lines as it parses them must say the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/transcript/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = transcript::read_text(text, "fuzz");
  std::string whole = "(read)";
  if (auto* e = std::get_if<transcript::read_error>(&read)) whole = transcript::describe(*e);

  transcript::stream lean(text, "fuzz");
  lean.triples_in_records_only();
  transcript::entry e;
  while (lean.next(e)) {
  }
  std::string streamed = lean.error() ? transcript::describe(*lean.error()) : "(read)";
  if (streamed != whole) __builtin_trap();
  return 0;
}
