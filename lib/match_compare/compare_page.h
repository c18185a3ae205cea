// A comparison as one self-contained page (--report FILE), made with the
// match report's page machinery and style.
#pragma once

#include <string>
#include <vector>

#include "lib/match_compare/comparison.h"
#include "lib/match_report/page_file.h"
#include "lib/match_report/page_fill.h"

namespace compare {

// The most states a page holds in full. A comparison of more holds those
// that matter (a state that differs, that either run was late on, or that
// has a text note), up to this many, and draws the others as at most
// PAGE_BANDS bands of their decision times; the page says so. Its data
// stays a few megabytes, which a browser reads in a moment.
constexpr std::size_t PAGE_STATES_MOST = 20000;
constexpr std::size_t PAGE_BANDS = 1000;

// The page's data: the facts in words, and every compared state as each
// run played it, each field by name (past the bound, the states kept and
// the bands).
void write_page_data(const comparison& c, const std::vector<std::string>& passed,
                     const match_report::page_out& out);

// The whole page.
void write_page(const comparison& c, const std::vector<std::string>& passed,
                const match_report::page_out& out);

// The page's file, opened before any run is read (page_file.h).
class page_file : public match_report::page_file {
 public:
  // Written and closed; false, with error() set, when it failed.
  bool write(const comparison& c, const std::vector<std::string>& passed);
};

}  // namespace compare
