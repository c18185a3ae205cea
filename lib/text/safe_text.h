// Text that came from a file, the wire, a player or the system, made safe
// for where it goes: a terminal or a log, and a POSIX shell's command line.
// (JSON gets its own at the one place lines become text: line_text in
// lines.h.) Every tool takes such text through here, and nowhere else.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace text {

// The text as a terminal should show it: every control character (C0, DEL
// and C1, the line end and the tab among them), every character that turns
// the direction of the text, and every byte that is not UTF-8 written out
// as an escape ("\n", "\t", "\x1b", "\xff", "\u202e"), the rest as it is.
// A line printed of it is one line, in the colours and order it seems.
std::string printable(std::string_view text);

// The text as one word of a POSIX shell's command line: as it is when it
// holds only characters no shell takes as its own (letters, digits and
// "%+,-./:=@_"), else in single quotes, each ' in it written '\''.
std::string shell_word(std::string_view text);

// The words as one command line that a POSIX shell reads back as them:
// each a shell_word, one space apart. Every command a tool suggests is
// made here.
std::string shell_command(std::span<const std::string> words);

}  // namespace text
