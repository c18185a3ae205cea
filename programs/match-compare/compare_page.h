// A comparison as one self-contained page (--report FILE), made with the
// match report's page machinery and style.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "lib/match_report/page_fill.h"
#include "lib/options/whole_file.h"
#include "programs/match-compare/comparison.h"

namespace compare {

// The page's data: the facts in words, and every compared state as each
// run played it, each field by name.
void write_page_data(const comparison& c, const std::vector<std::string>& passed,
                     const match_report::page_out& out);

// The whole page.
void write_page(const comparison& c, const std::vector<std::string>& passed,
                const match_report::page_out& out);

// The page's file: made when opened, so that a path that cannot be written
// is refused before any run is read.
class page_file {
 public:
  bool open(const std::string& path);
  bool is_open() const { return out_.is_open(); }
  // Written and closed; false, with error() set, when it failed.
  bool write(const comparison& c, const std::vector<std::string>& passed);
  const std::string& error() const { return error_; }

 private:
  bool failed();
  command_line::whole_file place_;  // the page takes its name only once whole
  std::ofstream out_;
  std::string error_;
};

}  // namespace compare
