// A tool's manual page, made from what its --help prints, so that the page
// says what the option table says and cannot drift from it.
#pragma once

#include <string>
#include <string_view>

namespace command_line {

struct page_heading {
  std::string name;     // "match-compare"
  std::string summary;  // the NAME section's line: "compare two runs of players"
  std::string source;   // the page's footer: "step-agent 1.0.0"
};

// The page, in roff (man(7)), of `help` as the tools print it:
//   - the "usage: " lines, and the lines 7 columns in below them, are the
//     SYNOPSIS;
//   - the rest is the DESCRIPTION, in paragraphs at the blank lines, where
//     a line two columns in that begins with '-' is an option ("  --json
//     FILE  what it does"), and one whose first word the text follows two
//     spaces or more after is an entry of a table ("  trickle   what it
//     does"); the lines further in below either go on with its text.
// A '-' of an option's name is the minus sign, a backslash is printed as
// one, and no line begins with a control character.
std::string manual_page(const page_heading& heading, std::string_view help);

}  // namespace command_line
