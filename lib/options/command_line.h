// A tool's command line, read from a table of its options: every tool names
// a wrong word the same way, and builds its --help from the same table.
#pragma once

#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/options/numbers.h"

namespace command_line {

// How an option reads in --help.
struct about {
  const char* name;   // "--steps", or "-o"
  const char* value;  // what its value is called; nullptr: a switch
  const char* help;   // a '\n' starts a line of its own under the first
};

// One option: how it reads, and how its value is applied to the settings T
// (nullptr when the value will do, else why not, as in "takes a count from
// 1 to 1000"). A switch is applied with no value. An option with no apply
// is only listed: the --help line, which the reader knows by itself.
template <class T>
struct option {
  const char* name;
  const char* value;
  const char* help;
  const char* (*apply)(T& settings, const char* value);

  about what() const { return {name, value, help}; }
};

// An option whose value is kept as it is given (a file's name, say).
template <class T, std::string T::*FIELD>
const char* keep_text(T& settings, const char* value) {
  settings.*FIELD = value;
  return nullptr;
}

// What a command line says: the settings, the words that are no option, or
// that it asked for --help (-h) first; or, in `error`, what is wrong with it,
// to follow the program's name ("unknown option --bogus").
template <class T>
struct reading {
  T settings{};
  std::vector<std::string> words;
  bool help = false;
  std::string error;
};

// The words of argv from argv[1] on. Finds each option by name, gives it the
// value of --name=value or of the word after it, and applies it; keeps at
// most `most_words` words that are no option. The word after is refused as a
// value when it is one of the options (with or without its own =value), so
// that "--json --repeat 3" is not a file named --repeat: "--json=--repeat"
// says that one is meant. Stops at the first fault, or at --help. With
// `pass_unknown`, a word that names no option of the table is kept among the
// words, as it is, for a program that hands them on to another. --version
// it answers itself: it prints the program's name (from argv[0]) and the
// kit's version, and ends the program with status 0.
std::string read(int argc, char** argv, std::size_t most_words, std::span<const about> options,
                 const std::function<const char*(std::size_t option, const char* value)>& apply,
                 std::vector<std::string>& words, bool& help, bool pass_unknown = false);

template <class T>
reading<T> parse(std::span<const option<T>> table, int argc, char** argv,
                 std::size_t most_words = 0, bool pass_unknown = false) {
  reading<T> r;
  std::vector<about> options;
  for (const option<T>& o : table) options.push_back(o.what());
  auto apply = [&](std::size_t i, const char* value) {
    return table[i].apply ? table[i].apply(r.settings, value) : nullptr;
  };
  r.error = read(argc, argv, most_words, options, apply, r.words, r.help, pass_unknown);
  return r;
}

// "PROGRAM: WHY (see --help)" on stderr: how a tool refuses its command line.
void refuse(std::string_view program, std::string_view why);

// One option's lines in --help: "  NAME VALUE" padded to `column`, its help,
// and the help's further lines under the first.
void print_option(std::FILE* to, int column, const about& a);

// The lines of --help and --version, which the reader answers for every
// tool, after the table's own (a table may give --help a text of its own by
// a row of that name).
void print_standard_options(std::FILE* to, int column, std::span<const about> listed);

// Every option's lines in --help, --help's and --version's last.
template <class T>
void print_options(std::FILE* to, std::span<const option<T>> table, int column) {
  std::vector<about> listed;
  for (const option<T>& o : table) listed.push_back(o.what());
  for (const about& a : listed) print_option(to, column, a);
  print_standard_options(to, column, listed);
}

// "[--repeat N] [--json FILE]": the options that apply, for a usage line
// that begins `lead` columns in; past 79 columns it goes on below, that far in.
template <class T>
std::string synopsis(std::span<const option<T>> table, std::size_t lead = 0) {
  std::string out;
  std::size_t column = lead;
  for (const option<T>& o : table) {
    if (!o.apply) continue;
    std::string item = "[" + std::string(o.name) + (o.value ? std::string(" ") + o.value : "") + "]";
    bool wrap = !out.empty() && column + 1 + item.size() > 79;
    if (!out.empty()) out += wrap ? "\n" + std::string(lead, ' ') : " ";
    column = wrap || out.empty() ? lead : column + 1;
    out += item;
    column += item.size();
  }
  return out;
}

}  // namespace command_line
