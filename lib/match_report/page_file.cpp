/*
 * Writes a page to the working file that place_ names, then commits it under its real name, or
 * discards it on failure; open must succeed before write.
 */
#include "lib/match_report/page_file.h"

#include <cerrno>
#include <cstring>

namespace match_report {

bool page_file::open(const std::string& path) {
  if (!place_.open(path)) {
    error_ = place_.error();
    return false;
  }
  out_.open(place_.writing(), std::ios::binary | std::ios::trunc);
  return out_ ? true : failed();
}

bool page_file::write(const std::function<bool(const page_out& out, std::string& why)>& page) {
  std::string why;
  bool made = page([&](std::string_view piece) {
    out_.write(piece.data(), std::streamsize(piece.size()));
  }, why);
  // Closing flushes what is still buffered, so the test of out_ below also catches a failure that
  // shows only then.
  out_.close();
  if (!made) {
    error_ = why;
    place_.discard();
    return false;
  }
  if (!out_) return failed();
  if (place_.commit()) return true;
  error_ = place_.error();
  return false;
}

bool page_file::failed() {
  error_ = std::strerror(errno);
  place_.discard();
  return false;
}

}  // namespace match_report
