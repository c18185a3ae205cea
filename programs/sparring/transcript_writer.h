// The sparring server's transcript (--transcript FILE): the match and its
// options first, then one line per message either way, as
// lib/transcript/read.h describes. "ms" counts from the moment the
// agent's connection was accepted.
#pragma once

#include <chrono>
#include <string>

#include "lib/transcript/lines.h"
#include "programs/sparring/content.h"
#include "lib/sparring_options/options.h"

namespace sparring {

class transcript_file {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  transcript_file() = default;  // writes nothing until opened or keeping
  transcript_file(const transcript_file&) = delete;
  transcript_file& operator=(const transcript_file&) = delete;

  // Creates the file; false, with error() set, when it cannot.
  bool open(const std::string& path);
  const std::string& error() const { return out_.error(); }
  // Keeps every line in memory too, for what is made of the match after it.
  void keep_lines() { keeping_ = true; }
  const std::string& kept() const { return kept_; }
  // The match line, first of all.
  void begin(const options& o);
  void start_clock();

  void grids(const grids_message& g, std::size_t bytes_sent);
  // `sent` is when the state's last byte was handed to the system.
  void state(int index, const state_message& s, std::int32_t count, std::size_t bytes_sent,
             time_point sent);
  void end(std::int32_t extra);
  void server_closed(const char* how);
  // What the agent sent: a greeting, an ack, a step, or unexpected bytes.
  void agent_value(const char* type, std::int32_t value);
  void agent_step(int index, step_pair step, time_point arrived, double latency_ms);
  void agent_bytes(const char* why, const std::string& bytes);
  void agent_closed();
  // Closes the file; false when a line did not reach it whole (said on
  // stderr as it happened) or the close failed (said now).
  bool close();

 private:
  // False when no line goes anywhere: a big state's line takes milliseconds
  // to build, on a core the agent may be waiting for.
  bool writing() const { return keeping_ || out_.is_open(); }
  double ms(time_point at) const;
  double ms_now() const { return ms(std::chrono::steady_clock::now()); }
  // A file that fills up ends the transcript with one line on stderr; the
  // match goes on.
  void write(const transcript::line& l);
  transcript::line_writer out_;
  std::string path_;  // printable
  bool keeping_ = false;
  bool stopped_ = false;  // a line could not be written
  std::string kept_;
  time_point zero_ = std::chrono::steady_clock::now();
};

}  // namespace sparring
