/*
 * Turns the command line into an options value, reading name and value pairs from left to right,
 * and prints the help text. parse_options hands each pair to apply, which checks the value's range
 * before storing it; the first bad one prints a reason to stderr and ends the parsing with no
 * options at all. The FAULTS table serves the parser, the help text and the name shown in reports,
 * so the three agree.
 */
#include "tools/sparring/options.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace sparring {
namespace {

struct fault_entry {
  fault mode;
  const char* name;
  const char* what;
};

// A fault mode needs a row here to be selectable; one without a row is reported as "none".
constexpr fault_entry FAULTS[] = {
    {fault::grids_cut, "grids-cut", "close the connection inside the grids"},
    {fault::state_cut, "state-cut", "close the connection inside the fourth state"},
    {fault::grids_end, "grids-end", "send grids with status 0 (the agent must not acknowledge)"},
    {fault::negative_count, "negative-count", "send a fourth state whose count is -1"},
    {fault::huge_count, "huge-count",
     "send a fourth state with count 2147483647, two entries, then close"},
    {fault::trickle, "trickle", "send every state in 7-byte pieces, 1 ms apart"},
    {fault::close_unread, "close-unread", "send two states at once, then close without reading"},
    {fault::late_listen, "late-listen", "start listening only after --listen-delay ms"},
};

// The whole text has to be a number: "12x", " 12" and "+12" all fail. Parsing into a long long
// lets 4294967296 be read and then refused by the range check instead of wrapping to 0.
bool parse_int(std::string_view text, long long low, long long high, long long& out) {
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, out);
  return error == std::errc() && stop == end && out >= low && out <= high;
}

bool parse_seconds(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  // Written so that "nan" and "inf", which strtod accepts, fail the comparisons. The first test
  // catches text with no number in it, the second catches trailing characters as in "2s".
  return end != text && *end == '\0' && out > 0 && out <= 3600;
}

bool parse_fault(std::string_view text, fault& out) {
  for (const fault_entry& f : FAULTS)
    if (text == f.name) {
      out = f.mode;
      return true;
    }
  return false;
}

// Returns false so that a caller can report and fail in one return statement.
bool bad(const char* option, const char* why) {
  std::fprintf(stderr, "sparring-server: %s %s (see --help)\n", option, why);
  return false;
}

// Applies one option that takes a value; false after printing why not.
bool apply(options& o, std::string_view name, const char* value) {
  long long n = 0;
  if (name == "--steps") {
    if (!parse_int(value, 0, 1000000, n)) return bad("--steps", "takes a count from 0 to 1000000");
    o.steps = int(n);
  } else if (name == "--max-count") {
    if (!parse_int(value, 0, 100000, n)) return bad("--max-count", "takes a count from 0 to 100000");
    o.max_count = int(n);
  } else if (name == "--seed") {
    if (!parse_int(value, 0, 4294967295LL, n)) return bad("--seed", "takes a number from 0 to 4294967295");
    o.seed = std::uint32_t(n);
    // Lets main tell "--seed 0" from no seed at all; it draws a random seed only in the second
    // case.
    o.seed_given = true;
  } else if (name == "--step-timeout") {
    // parse_seconds writes into o even when the value is out of range; parse_options then drops
    // the whole of o.
    if (!parse_seconds(value, o.step_timeout_s)) return bad("--step-timeout", "takes seconds, above 0");
  } else if (name == "--listen-delay") {
    if (!parse_int(value, 0, 600000, n)) return bad("--listen-delay", "takes milliseconds from 0 to 600000");
    o.listen_delay_ms = int(n);
  } else if (name == "--transcript") {
    o.transcript = value;
  } else if (name == "--summary-json") {
    o.summary_json = value;
  } else if (name == "--fault") {
    if (!parse_fault(value, o.mode)) return bad("--fault", "names no known fault");
  } else {
    std::fprintf(stderr, "sparring-server: unknown option %.*s (see --help)\n",
                 int(name.size()), name.data());
    return false;
  }
  return true;
}

}  // namespace

// A repeated option keeps its last value. Help ends the parsing at once, so faults in later
// arguments go unreported, while faults before it still win.
std::optional<options> parse_options(int argc, char** argv, bool& help) {
  options o;
  help = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view name = argv[i];
    if (name == "--help" || name == "-h") {
      help = true;
      return o;
    }
    if (i + 1 >= argc) {
      bad(argv[i], "needs a value");
      return std::nullopt;
    }
    // Takes the next argument as the value whatever it looks like: "--steps --help" is a bad
    // count, not a call for help.
    if (!apply(o, name, argv[++i])) return std::nullopt;
  }
  return o;
}

void print_usage() {
  std::printf(
      "usage: sparring-server [options]\n"
      "\n"
      "Plays the server side of the step protocol against one agent on\n"
      "127.0.0.1:8888, checks everything the agent sends, and prints a summary.\n"
      "Exit status: 0 when the agent kept to the protocol (in a fault mode: when\n"
      "nothing it sent broke it), 1 when it broke it or went quiet when a step\n"
      "was due, 2 for a bad command line or when the port cannot be had.\n"
      "\n"
      "options:\n"
      "  --steps N            states to send (default 200)\n"
      "  --max-count M        most triples in a state; each has 0..M (default 20)\n"
      "  --seed S             makes the grids and states repeatable (default: from the clock)\n"
      "  --step-timeout SEC   longest wait for a due message (default 2)\n"
      "  --transcript FILE    write every message both ways as JSON lines\n"
      "  --summary-json FILE  write the summary's figures as one JSON object\n"
      "  --fault NAME         misbehave on purpose (see below)\n"
      "  --listen-delay MS    how long late-listen waits (default 1000)\n"
      "  --help               this text\n"
      "\n"
      "faults (those inside the states strike the fourth, or after the last in a\n"
      "shorter match):\n");
  for (const fault_entry& f : FAULTS) std::printf("  %-16s %s\n", f.name, f.what);
}

// "none" is only an output name: parse_fault has no row for it, so "--fault none" is refused.
const char* fault_name(fault mode) {
  for (const fault_entry& f : FAULTS)
    if (f.mode == mode) return f.name;
  return "none";
}

}  // namespace sparring
