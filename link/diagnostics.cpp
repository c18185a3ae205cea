/*
 * Writes diagnostics through std::cout; print_line's flush also pushes out earlier print_text
 * output.
 */
#include "link/diagnostics.h"

#include <iostream>

void print_text(std::string_view text) { std::cout << text; }

void print_line(std::string_view text) { std::cout << text << std::endl; }
