// Wire values byte by byte: least significant byte first whatever the
// host's own order, which the cross builds check on a big-endian machine.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "link/wire.h"

namespace {

TEST(Wire, ValuesGoLeastSignificantByteFirstBothWays) {
  struct row {
    std::int32_t value;
    std::string bytes;
  };
  const row rows[] = {
      {0, std::string("\x00\x00\x00\x00", 4)},
      {1, std::string("\x01\x00\x00\x00", 4)},
      {0x01020304, std::string("\x04\x03\x02\x01", 4)},
      {-1, std::string("\xff\xff\xff\xff", 4)},
      {-2, std::string("\xfe\xff\xff\xff", 4)},
      {std::numeric_limits<std::int32_t>::max(), std::string("\xff\xff\xff\x7f", 4)},
      {std::numeric_limits<std::int32_t>::min(), std::string("\x00\x00\x00\x80", 4)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.value);
    wire::value_bytes encoded = wire::encode(r.value);
    EXPECT_EQ(std::string(encoded.data(), encoded.size()), r.bytes);
    EXPECT_EQ(wire::decode(r.bytes.data()), r.value);
  }
}

}  // namespace
