// A command line as a POSIX shell reads it: the words `set --` makes of it,
// in /bin/sh, in `folder`. Whatever the line would run instead (a
// substitution, a second command after ';') runs there, for a test to find.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

inline std::vector<std::string> shell_words_of(const std::string& command,
                                               const std::string& folder) {
  std::string script = "cd '" + folder + "' && set -- " + command + " && printf '%s\\0' \"$@\"";
  std::vector<std::string> words;
  std::FILE* shell = popen(script.c_str(), "r");
  if (!shell) return words;
  std::string word;
  for (int c; (c = std::fgetc(shell)) != EOF;) {
    if (c != '\0') {
      word += char(c);
      continue;
    }
    words.push_back(word);
    word.clear();
  }
  pclose(shell);
  return words;
}
