// A match written down as JSON lines, one per message either way, so that it
// can be looked at afterwards:
//   {"ms":12.345,"from":"server","type":"state","index":3,"status":1,...}
//   {"ms":52.801,"from":"agent","type":"step","index":3,"step":[2,1]}
// "ms" counts from the moment the agent's connection was accepted.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "tools/sparring/content.h"

namespace sparring {

class transcript {
 public:
  transcript() = default;  // writes nothing
  ~transcript();
  transcript(const transcript&) = delete;
  transcript& operator=(const transcript&) = delete;

  bool open(const std::string& path);
  void start_clock();

  void grids(const grids_message& g, std::size_t bytes_sent);
  void state(int index, const state_message& s, std::int32_t count, std::size_t bytes_sent);
  void end(std::int32_t extra);
  void server_closed(const char* how);
  // What the agent sent: a greeting, an ack, a step, or unexpected bytes.
  void agent_value(const char* type, std::int32_t value);
  void agent_step(int index, step_pair step);
  void agent_bytes(const char* why, const std::string& bytes);
  void agent_closed();

 private:
  void line(const char* from, const char* type, const std::string& fields);
  std::FILE* file_ = nullptr;
  std::chrono::steady_clock::time_point zero_ = std::chrono::steady_clock::now();
};

}  // namespace sparring
