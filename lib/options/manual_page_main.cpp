// step_agent_manual_page NAME SUMMARY SOURCE HELP PAGE: the manual page of
// the program NAME, written to PAGE from HELP, a file of what its --help
// printed. Run by the build (cmake/manual_page.cmake), never installed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "lib/options/command_line.h"
#include "lib/options/manual_page.h"

namespace {

const char* const PROGRAM = "step_agent_manual_page";

struct no_options {};

int fail(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", PROGRAM, what.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  command_line::reading<no_options> r = command_line::parse<no_options>({}, argc, argv, 5);
  if (r.help) {
    std::printf("usage: %s NAME SUMMARY SOURCE HELP PAGE\n", PROGRAM);
    command_line::print_options<no_options>(stdout, {}, 10);
    return 0;
  }
  if (r.error.empty() && r.words.size() < 5) r.error = "takes NAME SUMMARY SOURCE HELP PAGE";
  if (!r.error.empty()) {
    command_line::refuse(PROGRAM, r.error);
    return 2;
  }
  const std::string &help_path = r.words[3], &page_path = r.words[4];
  std::ifstream in(help_path, std::ios::binary);
  std::ostringstream help;
  if (!in || !(help << in.rdbuf()) || in.bad())
    return fail("cannot read " + help_path + ": " + std::strerror(errno));
  std::string page = command_line::manual_page({r.words[0], r.words[1], r.words[2]}, help.str());
  std::FILE* out = std::fopen(page_path.c_str(), "wb");
  if (!out) return fail("cannot write " + page_path + ": " + std::strerror(errno));
  bool written = std::fwrite(page.data(), 1, page.size(), out) == page.size();
  if (std::fclose(out) != 0 || !written)
    return fail("cannot write " + page_path + ": " + std::strerror(errno));
  return 0;
}
