// Text from a file or the wire as a terminal shows it and as a shell takes
// it: no raw control character, no byte that is not UTF-8, and no word a
// shell would read as anything but itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "lib/text/safe_text.h"
#include "tests/support/shell_words.h"
#include "tests/support/temp_path.h"

namespace {

TEST(SafeText, ATerminalSeesEveryControlCharacterEscaped) {
  const struct {
    const char* name;
    std::string in, out;
  } rows[] = {
      {"plain text", "agent 7, seed 3", "agent 7, seed 3"},
      {"colours and a forged line", "\x1b[31mRED\x1b[0m\nresult: every step fine",
       "\\x1b[31mRED\\x1b[0m\\nresult: every step fine"},
      {"a carriage return, a tab, a bell and DEL", "a\rb\tc\ad\x7f", "a\\rb\\tc\\x07d\\x7f"},
      {"a NUL", std::string("a\0b", 3), "a\\x00b"},
      {"a C1 control (CSI)", "a\xc2\x9b" "31m", "a\\u009b31m"},
      {"a turn of direction", "abc\xe2\x80\xae" "fed", "abc\\u202efed"},
      {"a byte that is not UTF-8", "rec\xff" "der", "rec\\xffder"},
      {"a character cut short", "caf\xc3", "caf\\xc3"},
      {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"UTF-8 as it is", "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x8e\xb2", "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x8e\xb2"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(text::printable(r.in), r.out);
  }
}

TEST(SafeText, AShellTakesEachWordAsItself) {
  const struct {
    std::string in, out;
  } rows[] = {
      {"--steps", "--steps"},
      {"2.5", "2.5"},
      {"none; touch PWNED; :", "'none; touch PWNED; :'"},
      {"$(reboot)", "'$(reboot)'"},
      {"`id`", "'`id`'"},
      {"it's", "'it'\\''s'"},
      {"a b", "'a b'"},
      {"~", "'~'"},
      {"*", "'*'"},
      {"", "''"},
      {"line\nend", "'line\nend'"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(text::shell_word(r.in), r.out);
  }
}

// Every command a tool suggests is made by shell_command: a POSIX shell
// reads it back as the very words it was made of, and runs nothing in them.
TEST(SafeText, ASuggestedCommandIsReadBackAsItsWords) {
  const std::string folder = temp_path("shell_words");
  std::filesystem::create_directories(folder);
  const std::vector<std::string> rows[] = {
      {"agent-replay", "run.jsonl"},
      {"build/agent-replay", "a $(touch PWNED) b.jsonl"},
      {"match-compare", "d;touch PWNED/seed-1.jsonl", "d;touch PWNED/seed-1-other.jsonl"},
      {"sparring-server", "--fault", "none; touch PWNED; :", "--seed", "7"},
      {"x", "`touch PWNED`", "it's", "\"quoted\"", "back\\slash", "~", "*", "a b", ""},
      {"x", "line\nend", "tab\there", "caf\xc3\xa9 \xe2\x80\xae", "$HOME", "!", "#not a comment"},
  };
  for (const std::vector<std::string>& words : rows) {
    const std::string command = text::shell_command(words);
    SCOPED_TRACE(command);
    EXPECT_EQ(shell_words_of(command, folder), words);
    EXPECT_FALSE(std::filesystem::exists(folder + "/PWNED")) << "nothing in it runs";
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
