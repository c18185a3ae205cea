// Collects what the agent writes to std::cout for the life of the object.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

class capture_stdout {
 public:
  capture_stdout() : saved_(std::cout.rdbuf(text_.rdbuf())) {}
  ~capture_stdout() { std::cout.rdbuf(saved_); }
  std::string text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::streambuf* saved_;
};
