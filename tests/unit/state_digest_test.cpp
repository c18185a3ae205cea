// A state's digest: the same on every platform and standard library, and
// read back only as the 16 hex digits a line carries.
#include <gtest/gtest.h>

#include "lib/transcript/state_digest.h"

namespace {

state_message a_state() {
  state_message s;
  s.status = 1;
  s.extra = 7;
  s.primary_record = {1, 2, 3, 4, 5};
  s.pairs = {{{9, 8}, {7, 6}, {5, 4}, {3, 2}}};
  s.triples = {{-1, 0, 1}, {2147483647, -2147483648, 3}};
  return s;
}

TEST(StateDigest, IsPinnedByItsValuesOnEveryPlatform) {
  // FNV-1a over the values, each as four bytes least significant first,
  // worked out apart from the code: any byte order gives these digits.
  EXPECT_EQ(transcript::digest_text(transcript::state_digest(a_state())), "21e00af58b81cb9a");
}

TEST(StateDigest, ChangesWithAnyValue) {
  state_message other = a_state();
  other.triples[1][2] = 4;
  EXPECT_NE(transcript::state_digest(other), transcript::state_digest(a_state()));
  other = a_state();
  other.triples.pop_back();
  EXPECT_NE(transcript::state_digest(other), transcript::state_digest(a_state()));
}

TEST(StateDigest, IsReadBackOnlyFromSixteenHexDigits) {
  EXPECT_EQ(transcript::digest_of_text("21e00af58b81cb9a"), 0x21e00af58b81cb9aull);
  for (const char* bad : {"", "21e00af58b81cb9", "21e00af58b81cb9a0", "21E00AF58B81CB9A",
                          "21e00af58b81cb9g", " 1e00af58b81cb9a"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(transcript::digest_of_text(bad));
  }
}

}  // namespace
