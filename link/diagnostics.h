// The agent's two ways of saying something on standard output. Both go
// through std::cout, so lines keep the order in which they were issued
// whether the output is a terminal, a pipe or a file.
#pragma once

#include <string_view>

// Writes `text` unchanged; its own trailing line end, if any, is the only
// one. Does not flush.
void print_text(std::string_view text);

// Writes `text`, one more line end, and flushes: a text that already ends in
// a line end leaves an empty line after it.
void print_line(std::string_view text);
