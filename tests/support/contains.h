// Whether a text holds a part, for tests that look for one line or phrase
// in what a program printed or wrote.
#pragma once

#include <string>

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}
