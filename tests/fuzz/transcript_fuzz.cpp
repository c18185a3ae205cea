// Arbitrary text as a transcript: the reader either reads it or says what is
// wrong with it, and never crashes, whatever a file holds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tools/transcript/transcript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = transcript::read_text(text, "fuzz");
  if (auto* e = std::get_if<transcript::read_error>(&read)) transcript::describe(*e);
  return 0;
}
