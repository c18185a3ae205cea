// A page's file, for every page of the kit: made when it is opened, so that
// a program can find out before its work whether the page could be written
// at all, and given its name only once the page is whole, so that a page
// that fails leaves an earlier one as it was.
#pragma once

#include <fstream>
#include <functional>
#include <string>

#include "lib/match_report/page_fill.h"
#include "lib/options/whole_file.h"

namespace match_report {

class page_file {
 public:
  // False, with error() set, when the file cannot be made.
  bool open(const std::string& path);
  bool is_open() const { return out_.is_open(); }
  // The page `page` hands to its out, written and closed; false, with
  // error() set, when it failed: `page` returned false with why, or the
  // file could not take it.
  bool write(const std::function<bool(const page_out& out, std::string& why)>& page);
  const std::string& error() const { return error_; }

 private:
  bool failed();
  command_line::whole_file place_;  // the page takes its name only once whole
  std::ofstream out_;
  std::string error_;
};

}  // namespace match_report
