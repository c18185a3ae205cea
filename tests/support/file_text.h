// A whole file as text, for tests that look at what a program wrote; empty
// when there is no such file.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

inline std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
