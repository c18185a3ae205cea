// A file name for a test's own use in the temporary folder, with the test
// program's process id in it, so that runs of the suite side by side (two
// builds, two checkouts) never write into each other's files.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

inline std::string temp_path(const std::string& name) {
  return testing::TempDir() + "step_agent_" + std::to_string(getpid()) + "_" + name;
}

// A file of the test's own (temp_path(name)) holding `text`; its path.
inline std::string written(const std::string& name, const std::string& text) {
  std::string path = temp_path(name);
  std::ofstream(path) << text;
  return path;
}
