// The files a command line names, checked before anything is written: no
// two outputs may be one file, and no output may be a file the program
// reads, whatever names lead there ("x.json", "./x.json", a link to it).
#pragma once

#include <span>
#include <string>

namespace command_line {

struct named_file {
  std::string path;  // empty: not given
  std::string role;  // how a refusal names it: "--json", "the transcript"
};

// Why the outputs cannot be written as asked, or "" when they can:
//   "cannot write X: it is the transcript"           (an output that is an input)
//   "cannot write X for --report: --json writes it"  (two outputs that are one file)
// A file is known by its device and inode; one still to be made by its
// directory's and its name there. A character device (/dev/null, a
// terminal) may take any number of outputs; an input that does not exist
// yet may take none. Each name is shown printable (safe_text.h).
std::string colliding_files(std::span<const named_file> inputs,
                            std::span<const named_file> outputs);

}  // namespace command_line
