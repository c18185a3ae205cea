/*
 * Turns the events of a match into transcript lines and passes them through write(), which appends
 * them to memory, to the open file, or to both. Times are milliseconds since zero_, which
 * start_clock() resets, so it has to run before the first timed line. A failed write is remembered
 * in stopped_, and close() reports it in its result.
 */
#include "programs/sparring/transcript_writer.h"

#include <cstdio>

#include "lib/text/safe_text.h"

namespace sparring {

bool transcript_file::open(const std::string& path) {
  path_ = text::printable(path);  // as its lines on stderr name it
  // Written as the match goes, so that a match cut off keeps its lines.
  return out_.open(path, transcript::line_writer::kept::as_written);
}

void transcript_file::begin(const options& o) {
  write(transcript::match_line("sparring-server", match_json(o)));
}

void transcript_file::start_clock() { zero_ = std::chrono::steady_clock::now(); }

double transcript_file::ms(time_point at) const {
  return std::chrono::duration<double, std::milli>(at - zero_).count();
}

void transcript_file::write(const transcript::line& l) {
  // Kept before the file is tried, so a full disk leaves the copy in memory whole.
  if (keeping_) kept_ += transcript::line_text(l) + "\n";
  if (out_.is_open() && !out_.write(l)) {
    stopped_ = true;
    std::fprintf(stderr, "sparring-server: transcript %s stopped: %s\n", path_.c_str(),
                 out_.error().c_str());
  }
}

bool transcript_file::close() {
  // A close that succeeds still gives false after a failed write, since the file then lacks a
  // line.
  if (out_.close()) return !stopped_;
  std::fprintf(stderr, "sparring-server: cannot write %s: %s\n", path_.c_str(),
               out_.error().c_str());
  return false;
}

void transcript_file::grids(const grids_message& g, std::size_t bytes_sent) {
  write(transcript::grids_line(ms_now(), g, bytes_sent));
}

void transcript_file::state(int index, const state_message& s, std::int32_t count,
                            std::size_t bytes_sent, time_point sent) {
  // write() would drop the line too, but only after state_line had built it.
  if (!writing()) return;
  // Stamped with the caller's time of sending, which may lie well before this call.
  write(transcript::state_line(ms(sent), index, s, count, bytes_sent));
}

void transcript_file::end(std::int32_t extra) { write(transcript::end_line(ms_now(), extra)); }

void transcript_file::server_closed(const char* how) {
  transcript::line l = transcript::close_line(ms_now(), transcript::FROM_SERVER);
  l["how"] = how;
  write(l);
}

void transcript_file::agent_value(const char* type, std::int32_t value) {
  write(transcript::value_line(ms_now(), type, value));
}

void transcript_file::agent_step(int index, step_pair step, time_point arrived,
                                 double latency_ms) {
  transcript::line l = transcript::step_line(ms(arrived), index, step);
  l["latency_ms"] = transcript::three_decimals(latency_ms);
  write(l);
}

void transcript_file::agent_bytes(const char* why, const std::string& bytes) {
  write(transcript::bytes_line(ms_now(), transcript::FROM_AGENT, why, bytes));
}

void transcript_file::agent_closed() {
  write(transcript::close_line(ms_now(), transcript::FROM_AGENT));
}

}  // namespace sparring
