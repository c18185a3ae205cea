// The pipe's framing against its bytes as docs/pipe-protocol.md writes them:
// every message the pipe writes, and every one a player may send, as a table
// of literal bytes; then what the reader makes of bytes that are none.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "player_programs/pipe/framing.h"

namespace {

using namespace pipe_framing;

// "01 00 00 00" and the like, spaces ignored, as the page shows bytes.
std::string hex(const std::string& text) {
  // Digits pair up across spaces, so "05 00" and "0500" give the same two bytes. A lone digit at
  // the end is dropped silently, and std::stoi throws on a pair such as "zz", so a table entry
  // must be written in whole hex pairs.
  std::string out, digits;
  for (char c : text) {
    if (c == ' ' || c == '\n') continue;
    digits += c;
    if (digits.size() == 2) {
      out += char(std::stoi(digits, nullptr, 16));
      digits.clear();
    }
  }
  return out;
}

std::string repeat(const std::string& bytes, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += bytes;
  return out;
}

TEST(PipeFraming, ThePipesMessagesAreTheirBytes) {
  // The braces zero every cell, so the expected bytes need spell out only the cells set below and
  // can fill the rest with repeated zeros.
  grid_a_data a{};
  grid_b_data b{};
  a[0][0] = 1;
  // This is the last cell: 15 * 17 + 16 = 271, after the 1 in cell 0 and 270 zeros. A grid written
  // column by column or cut short would put the ffffffff elsewhere.
  a[15][16] = -1;
  // Four different bytes show the byte order: the least significant goes first, as 04 03 02 01.
  b[0][1] = 0x01020304;
  record_data primary{1, 2, 3, 4, 5};
  secondary_data secondary{};
  // Row 2, column 4 of rows of five is value 14, the last of 15, which is why 14 zeros stand
  // before feffffff below.
  secondary[2][4] = -2;
  pairs_data pairs{};
  pairs[0] = {7, -7};
  triples_data triples{{10, 11, 12}, {-1, 0, 0x7fffffff}};
  step_view view{a, b, 9, primary, secondary, pairs, triples, 41, {}};
  triples_data none;
  // The negative 9th-field counterpart and the empty triples check that signed values fill their
  // whole width, -3 as fdffffff, and that a count of zero is still written.
  step_view empty{a, b, -3, primary, secondary, pairs, none, 0, {}};

  struct row {
    const char* what;
    std::string made, bytes;
  };
  const std::string grid_a_bytes = hex("01000000") + repeat(hex("00000000"), 270) + hex("ffffffff");
  const std::string grid_b_bytes = hex("00000000 04030201") + repeat(hex("00000000"), 270);
  // These are the 28 values that both states share: 5 of the primary record, 15 secondary and 4
  // pairs, 112 bytes in all. The triple count follows them.
  const std::string fixed = hex("01000000 02000000 03000000 04000000 05000000") +
                            repeat(hex("00000000"), 14) + hex("feffffff") +
                            hex("07000000 f9ffffff") + repeat(hex("00000000"), 6);
  // The second word of each header counts the body alone. Two grids of 272 values of 4 bytes make
  // 2176, or 0x880. A state's body is 28 bytes, the 112 fixed ones and a 4-byte count, so 144
  // (0x90), and two triples of 12 bytes bring it to 168 (0xa8). The state_fields row has no
  // header, yet its count still says 2 although no triples follow.
  const row rows[] = {
      {"the greeting", hello(), hex("01000000 0c000000") + "STEPPIPE" + hex("02000000")},
      {"the grids", grids(a, b), hex("02000000 80080000") + grid_a_bytes + grid_b_bytes},
      {"a state with two triples", state(5, view, 0x0102030405060708),
       hex("03000000 a8000000 0500000000000000 2900000000000000 0807060504030201 09000000") +
           fixed + hex("02000000 0a000000 0b000000 0c000000 ffffffff 00000000 ffffff7f")},
      {"a state with none and a deadline before the clock's start", state(0, empty, -2),
       hex("03000000 90000000 0000000000000000 0000000000000000 feffffffffffffff fdffffff") +
           fixed + hex("00000000")},
      {"a state's fields, the body without its triples", state_fields(5, view, 0x0102030405060708),
       hex("0500000000000000 2900000000000000 0807060504030201 09000000") + fixed + hex("02000000")},
      {"a state in the state file", state_in_file(7, 5, 0x00180090, 0x0000000100000000),
       hex("04000000 18000000 0700000000000000 05000000 90001800 0000000001000000")},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.made, r.bytes);
  }
}

TEST(PipeFraming, APlayersMessagesReadAsWhatTheySay) {
  struct row {
    const char* what;
    std::string bytes;
    player_message read;
  };
  // Lengths again count the body: the greeting's 20 is 8 of magic, 4 of version and 8 of clock.
  // The number note's 21 is 8 of request, 8 of double and 5 of name, so the name's length is
  // whatever remains. The text note gives its name's length instead, since the text comes after
  // with no separator: 8 + 4 + 3 + 6 = 21.
  const row rows[] = {
      {"a greeting",
       hex("81000000 14000000") + "STEPPIPE" + hex("01000000 0102030405060708"),
       player_hello{1, 0x0807060504030201}},
      {"an answer", hex("82000000 10000000 0300000000000000 02000000 01000000"),
       answer{3, {2, 1}, false}},
      {"an offer", hex("83000000 10000000 ffffffffffffffff ffffffff 05000000"),
       answer{-1, {-1, 5}, true}},
      {"a number note", hex("84000000 15000000 0700000000000000 0000000000002240") + "depth",
       note{7, "depth", 9.0, ""}},
      {"a text note", hex("85000000 15000000 0200000000000000 03000000") + "whyno way",
       note{2, "why", std::nullopt, "no way"}},
      {"a text note with no text", hex("85000000 0d000000 0200000000000000 01000000") + "w",
       note{2, "w", std::nullopt, ""}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    player_reader reader;
    // Byte by byte: a message comes whole or not at all.
    for (std::size_t i = 0; i + 1 < r.bytes.size(); ++i) {
      reader.take(&r.bytes[i], 1);
      ASSERT_FALSE(reader.next()) << "after " << i + 1 << " bytes";
    }
    // The loop stopped one byte short, so this byte alone completes the message.
    reader.take(&r.bytes.back(), 1);
    std::optional<player_message> m = reader.next();
    ASSERT_TRUE(m);
    EXPECT_EQ(reader.broken(), "");
    // Nothing may be left over, or the next message would start at the wrong byte.
    EXPECT_EQ(reader.pending(), 0u);
    // This must be an assertion that stops the test: the std::get calls on r.read below throw if
    // the two variants hold different types.
    ASSERT_EQ(m->index(), r.read.index());
    if (auto* h = std::get_if<player_hello>(&*m)) {
      EXPECT_EQ(h->version, std::get<player_hello>(r.read).version);
      EXPECT_EQ(h->clock_ns, std::get<player_hello>(r.read).clock_ns);
    } else if (auto* a = std::get_if<answer>(&*m)) {
      const answer& want = std::get<answer>(r.read);
      EXPECT_EQ(a->request, want.request);
      EXPECT_EQ(a->step, want.step);
      EXPECT_EQ(a->is_offer, want.is_offer);
    } else {
      const note& n = std::get<note>(*m);
      const note& want = std::get<note>(r.read);
      EXPECT_EQ(n.request, want.request);
      EXPECT_EQ(n.name, want.name);
      // Both sides are optional, so a text note must have no number at all, not merely a zero.
      EXPECT_EQ(n.number, want.number);
      EXPECT_EQ(n.text, want.text);
    }
  }
}

// What a player in C++ would send is what the table above reads.
TEST(PipeFraming, APlayersMessagesAreMadeAsTheyAreRead) {
  EXPECT_EQ(player_hello_bytes(1, 0x0807060504030201),
            hex("81000000 14000000") + "STEPPIPE" + hex("01000000 0102030405060708"));
  EXPECT_EQ(answer_bytes(3, {2, 1}), hex("82000000 10000000 0300000000000000 02000000 01000000"));
  // The third argument changes only the kind, from 0x82 to 0x83; an offer's body is laid out as an
  // answer's.
  EXPECT_EQ(answer_bytes(-1, {-1, 5}, true),
            hex("83000000 10000000 ffffffffffffffff ffffffff 05000000"));
  EXPECT_EQ(note_bytes(7, "depth", 9.0),
            hex("84000000 15000000 0700000000000000 0000000000002240") + "depth");
  // The type of the value picks the kind: a double makes a number note, 0x84, and a string_view a
  // text note, 0x85.
  EXPECT_EQ(note_bytes(2, "why", std::string_view("no way")),
            hex("85000000 15000000 0200000000000000 03000000") + "whyno way");
}

TEST(PipeFraming, BytesThatAreNoMessageBreakTheReaderWithWhy) {
  struct row {
    const char* what;
    std::string bytes, why;
  };
  // The kind is read as a little-endian word, so "hell", 68 65 6c 6c, is reported as 0x6c6c6568.
  // Two rows hold a header and no body: the reader must refuse a bad length at once, not wait for
  // bytes that may never come. In the last row the body of 13 leaves one byte after the 12 fixed
  // ones, too few for a name of 2.
  const row rows[] = {
      {"the pipe's own greeting echoed", hex("01000000 0c000000") + "STEPPIPE" + hex("01000000"),
       "a message of unknown kind 0x00000001"},
      {"text", "hello world\n", "a message of unknown kind 0x6c6c6568"},
      {"an answer of the wrong size", hex("82000000 0c000000"),
       "a message of kind 0x00000082 with a body of 12 bytes"},
      {"a note far too long", hex("85000000 00100100"),
       "a message of kind 0x00000085 with a body of 69632 bytes"},
      {"a greeting without the magic", hex("81000000 14000000") + "STEPPIPX" + std::string(12, '\0'),
       "a greeting without STEPPIPE"},
      {"a number note without a name", hex("84000000 10000000") + repeat(std::string(1, '\0'), 16),
       "a number note of 16 bytes"},
      {"a text note whose name runs past it", hex("85000000 0d000000 0000000000000000 02000000") + "w",
       "a text note whose name of 2 bytes does not fit"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    player_reader reader;
    reader.take(r.bytes.data(), r.bytes.size());
    EXPECT_FALSE(reader.next());
    EXPECT_EQ(reader.broken(), r.why);
    // Once broken, it stays so whatever follows.
    std::string more = answer_bytes(0, {1, 1});
    // These bytes are a good answer by themselves, so the refusal shows that the reader does not
    // look for a new start after a fault.
    reader.take(more.data(), more.size());
    EXPECT_FALSE(reader.next());
  }
}

TEST(PipeFraming, MessagesInOneReadComeOutInTurn) {
  std::string bytes = answer_bytes(0, {1, 0}, true) + note_bytes(0, "depth", 2.0) + answer_bytes(0, {3, 1});
  player_reader reader;
  // Holds back 3 bytes of the last answer, so the read ends with two whole messages and 21 of the
  // third's 24 bytes.
  reader.take(bytes.data(), bytes.size() - 3);
  EXPECT_TRUE(std::get<answer>(*reader.next()).is_offer);
  EXPECT_EQ(std::get<note>(*reader.next()).name, "depth");
  // An unfinished message gives nothing yet and must keep its bytes, since the next take brings
  // only the missing three.
  EXPECT_FALSE(reader.next());
  reader.take(bytes.data() + bytes.size() - 3, 3);
  EXPECT_EQ(std::get<answer>(*reader.next()).step, (step_pair{3, 1}));
}

}  // namespace
