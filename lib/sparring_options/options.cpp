#include "lib/sparring_options/options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "lib/options/command_line.h"
#include "lib/options/distinct_files.h"
#include "lib/text/safe_text.h"

namespace sparring {
namespace {

struct fault_entry {
  fault mode;
  const char* name;
  const char* what;
};

// Searched by name in parse_fault and by mode in fault_name, and listed in this order by
// print_usage. A mode without a row here would be reported as "none".
constexpr fault_entry FAULTS[] = {
    {fault::none, "none", "play by the rules (the default)"},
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

// The most any count of the command line may be: states in a match, or
// triples in a state (12 MB on the wire).
constexpr long long MOST_COUNT = 1000000;

// A number outside the range has already been written to out when this returns false, so callers
// copy it into the settings only after true.
bool parse_int(std::string_view text, long long low, long long high, long long& out) {
  return command_line::whole_number(text, out) && out >= low && out <= high;
}

bool parse_seconds(const char* text, double& out) {
  return command_line::decimal_number(text, out) && out > 0 && out <= 3600;
}

// Matches the whole name exactly, and leaves out as it was when no row has it.
bool parse_fault(std::string_view text, fault& out) {
  for (const fault_entry& f : FAULTS)
    if (text == f.name) {
      out = f.mode;
      return true;
    }
  return false;
}

using option_entry = command_line::option<options>;

// --steps, --min-count and --max-count: a count, up to MOST_COUNT.
template <int options::*COUNT>
const char* apply_count(options& o, const char* v) {
  static const std::string why = "takes a count from 0 to " + std::to_string(MOST_COUNT);
  long long n = 0;
  if (!parse_int(v, 0, MOST_COUNT, n)) return why.c_str();
  o.*COUNT = int(n);
  return nullptr;
}

// --step-timeout and --accept-timeout: seconds to wait.
template <double options::*SECONDS>
const char* apply_seconds(options& o, const char* v) {
  return parse_seconds(v, o.*SECONDS) ? nullptr : "takes seconds, above 0";
}

// An option's value as a transcript's "options" holds it.
template <auto FIELD>
transcript::line value_of(const options& o) {
  return o.*FIELD;
}

// How an option that shapes the match goes into it: its key in a
// transcript's "options", its place among them there (the order the summary
// has always named them in, from 1), and its value. The command line gives
// it back as its flag (a switch: its flag alone, when true).
struct match_part {
  const char* key = nullptr;  // nullptr: the option shapes no match
  int place = 0;
  transcript::line (*value)(const options&) = nullptr;
};

// One option of the server: how its command line reads and lists it, and
// how it goes into the match. Adding an option is one row, and its effect.
struct option_row {
  option_entry read;
  match_part match;
};

const option_row ROWS[] = {
    {{"--steps", "N", "states to send (default 200)", apply_count<&options::steps>},
     {"steps", 1, value_of<&options::steps>}},
    {{"--min-count", "N", "fewest triples in a state (default 0)", apply_count<&options::min_count>},
     {"min_count", 2, value_of<&options::min_count>}},
    {{"--max-count", "M", "most triples in a state; each has N..M (default 20)",
      apply_count<&options::max_count>},
     {"max_count", 3, value_of<&options::max_count>}},
    {{"--seed", "S", "makes the grids and states repeatable (default: from the clock)",
      [](options& o, const char* v) -> const char* {
        long long n = 0;
        if (!parse_int(v, 0, 4294967295LL, n)) return "takes a number from 0 to 4294967295";
        o.seed = std::uint32_t(n);
        o.seed_given = true;
        return nullptr;
      }},
     {}},  // the match's own "seed", beside its options
    {{"--step-timeout", "SEC", "longest wait for a due message (default 2)",
      apply_seconds<&options::step_timeout_s>},
     {"step_timeout_s", 5, value_of<&options::step_timeout_s>}},
    {{"--accept-timeout", "SEC", "longest wait for the agent to connect (default 30)",
      apply_seconds<&options::accept_timeout_s>},
     {}},
    {{"--transcript", "FILE", "write every message both ways as JSON lines",
      command_line::keep_text<options, &options::transcript>},
     {}},
    {{"--summary-json", "FILE", "write the summary's figures as one JSON object",
      command_line::keep_text<options, &options::summary_json>},
     {}},
    {{"--report", "FILE", "write the match as a page to look at (HTML, self-contained)",
      command_line::keep_text<options, &options::report>},
     {}},
    {{"--fault", "NAME", "misbehave on purpose (see below)",
      [](options& o, const char* v) -> const char* {
        return parse_fault(v, o.mode) ? nullptr : "names no known fault";
      }},
     {"fault", 4, [](const options& o) -> transcript::line { return fault_name(o.mode); }}},
    {{"--listen-delay", "MS", "how long late-listen waits (default 1000)",
      [](options& o, const char* v) -> const char* {
        long long n = 0;
        if (!parse_int(v, 0, 600000, n)) return "takes milliseconds from 0 to 600000";
        o.listen_delay_ms = int(n);
        return nullptr;
      }},
     {"listen_delay_ms", 6, value_of<&options::listen_delay_ms>}},
    {{"--stock-rule", nullptr, "also check the stock player's own rule (see above)",
      [](options& o, const char*) -> const char* {
        o.stock_rule = true;
        return nullptr;
      }},
     {"stock_rule", 7, value_of<&options::stock_rule>}},
    // Only the summary's score: nothing sent or checked changes, so the
    // match is the same one with it or without.
    {{"--objective", "NAME", "score the match: toy (a made-up score, see below) or none (the default)",
      [](options& o, const char* v) -> const char* {
        std::string_view name = v;
        if (name != "toy" && name != "none") return "names no known objective (toy or none)";
        o.toy_objective = name == "toy";
        return nullptr;
      }},
     {}},
    {{"--print-match", nullptr,
      "print the seed and the options as one JSON object, and exit without playing",
      [](options& o, const char*) -> const char* {
        o.print_match = true;
        return nullptr;
      }},
     {}},
    {{"--help", nullptr, "this text", nullptr}, {}},
    {{"--version", nullptr, "print the version and exit", nullptr}, {}},
};

// The rows as the command line's reader takes them.
const std::vector<option_entry>& reading_table() {
  static const std::vector<option_entry> table = [] {
    std::vector<option_entry> t;
    for (const option_row& r : ROWS) t.push_back(r.read);
    return t;
  }();
  return table;
}

// The rows that shape the match, in their places.
const std::vector<const option_row*>& match_rows() {
  static const std::vector<const option_row*> rows = [] {
    std::vector<const option_row*> m;
    for (const option_row& r : ROWS)
      if (r.match.key) m.push_back(&r);
    std::sort(m.begin(), m.end(), [](const option_row* a, const option_row* b) {
      return a->match.place < b->match.place;
    });
    return m;
  }();
  return rows;
}

// The command line read through the table, with the checks across options.
command_line::reading<options> read_options(int argc, char** argv) {
  command_line::reading<options> r = command_line::parse<options>(reading_table(), argc, argv);
  if (r.error.empty() && !r.help && r.settings.min_count > r.settings.max_count)
    r.error = "--min-count is above --max-count";
  return r;
}

// A number as the shortest word that reads back as the same number.
template <class json>
std::string number_word(const json& v) {
  if (v.is_number_integer()) return v.dump();
  char text[32];
  std::snprintf(text, sizeof text, "%g", v.template get<double>());
  double back = 0;
  if (!command_line::decimal_number(text, back) || back != v.template get<double>())
    std::snprintf(text, sizeof text, "%.17g", v.template get<double>());
  return text;
}

// One option of a transcript's "options" as the word the server's command
// line takes, --flag=value (so that no value is taken for an option), or
// nothing for a switch that is off; false when it is of no shape a command
// line could give.
bool option_word(const option_row& row, const nlohmann::json& v, std::vector<std::string>& words) {
  std::string flag = row.read.name;
  if (!row.read.value) {  // a switch
    if (v.is_boolean() && v.get<bool>()) words.push_back(flag);
    return v.is_boolean();
  }
  if (v.is_string()) {
    words.push_back(flag + "=" + v.get<std::string>());
  } else if (v.is_number()) {
    words.push_back(flag + "=" + number_word(v));
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::variant<options, std::string> read_match(const nlohmann::json& match) {
  auto seed = match.find("seed");
  auto given = match.find("options");
  if (!match.is_object() || seed == match.end() || !seed->is_number_integer())
    return "no seed that is a whole number";
  if (given == match.end() || !given->is_object()) return "no options that are an object";
  std::vector<std::string> words = {"sparring-server", "--seed=" + seed->dump()};
  for (const option_row* row : match_rows()) {
    auto at = given->find(row->match.key);
    if (at != given->end() && !option_word(*row, *at, words))
      return "\"" + std::string(row->match.key) + "\" is of no shape the server's " +
             row->read.name + " takes";
  }
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  command_line::reading<options> r = read_options(int(argv.size()), argv.data());
  if (!r.error.empty()) return r.error;
  return r.settings;
}

std::string command_line_fault(const std::vector<std::string>& words) {
  std::vector<std::string> all = {"sparring-server"};
  all.insert(all.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& w : all) argv.push_back(w.data());
  return read_options(int(argv.size()), argv.data()).error;
}

std::string play_again_command(const options& o) {
  std::vector<std::string> words = {"sparring-server", "--seed", std::to_string(o.seed)};
  for (const option_row* row : match_rows()) {
    transcript::line v = row->match.value(o);
    if (!row->read.value) {  // a switch
      if (v.get<bool>()) words.push_back(row->read.name);
      continue;
    }
    words.push_back(row->read.name);
    words.push_back(v.is_string() ? v.get<std::string>() : number_word(v));
  }
  return text::shell_command(words);
}

play_again play_again_of(const nlohmann::json& header) {
  // A header with just one of the two keys goes on to read_match, and so comes back with a reason
  // instead of an empty answer.
  if (!header.is_object() || (!header.contains("seed") && !header.contains("options"))) return {};
  std::variant<options, std::string> read = read_match(header);
  if (auto* why = std::get_if<std::string>(&read))
    return {std::nullopt, "its match does not check (" + *why + ")"};
  return {play_again_command(std::get<options>(read)), ""};
}

// After --help the settings still come back, not nullopt, so a caller has to look at help before
// it uses them.
std::optional<options> parse_options(int argc, char** argv, bool& help) {
  command_line::reading<options> r = read_options(argc, argv);
  help = r.help;
  if (r.error.empty() && !help) {
    const options& o = r.settings;
    // An option that was not given has an empty path here, which the comparison skips.
    const command_line::named_file outputs[] = {{o.transcript, "--transcript"},
                                                {o.summary_json, "--summary-json"},
                                                {o.report, "--report"}};
    // Said as any file that cannot be written is, without the usage's hint.
    std::string why = command_line::colliding_files({}, outputs);
    if (!why.empty()) {
      std::fprintf(stderr, "sparring-server: %s\n", why.c_str());
      return std::nullopt;
    }
  }
  if (r.error.empty()) return r.settings;
  command_line::refuse("sparring-server", r.error);
  return std::nullopt;
}

void print_usage() {
  std::printf(
      "usage: sparring-server [options]\n"
      "\n"
      "Plays the server side of the step protocol against one agent on\n"
      "127.0.0.1:8888, checks everything the agent sends, and prints a summary.\n"
      "\n"
      "It always checks what the protocol asks of any agent: the greeting (2)\n"
      "and the acknowledgement (1), 8 bytes for every state, nothing between the\n"
      "acknowledgement and the first step or after the last one, step[0] in 0..4\n"
      "and step[1] in 0..1, and no step sooner than 40 ms after its state.\n"
      "With --stock-rule it also checks the stock player's own choice, which the\n"
      "protocol leaves to each player: step[1] is 0 whenever primary_record[2]\n"
      "is 0 or less.\n"
      "\n"
      "Exit status: 0 when the agent kept to the protocol (in a fault mode: when\n"
      "nothing it sent broke it), 1 when it broke it, went quiet when a step was\n"
      "due or never connected, 2 for a bad command line, a file that cannot be\n"
      "written, or when the port cannot be had.\n"
      "\n"
      "options (each that takes a value also as --name=value):\n");
  command_line::print_options<options>(stdout, reading_table(), 20);
  std::printf(
      "\n"
      "--objective toy scores each answered step by a made-up rule, the toy meaning\n"
      "the example player assumes: pairs[0] is a position on grid_a, step[0] a move\n"
      "(stay, up, right, down, left) from it, and the step is worth\n"
      "secondary_records[0][step[0]] plus grid_a at the new position less grid_b at\n"
      "the mirrored cell. The match's score is their sum, a win above 0, a loss\n"
      "below, printed as \"outcome score=N result=win\". It is nothing the real\n"
      "server computes.\n");
  std::printf(
      "\n"
      "faults (those inside the states strike the fourth, or after the last in a\n"
      "shorter match):\n");
  for (const fault_entry& f : FAULTS) std::printf("  %-16s %s\n", f.name, f.what);
}

// The reverse of parse_fault, so a name written to a transcript reads back as the same mode.
const char* fault_name(fault mode) {
  for (const fault_entry& f : FAULTS)
    if (f.mode == mode) return f.name;
  return "none";
}

transcript::line options_json(const options& o) {
  transcript::line given = transcript::line::object();
  for (const option_row* row : match_rows()) given[row->match.key] = row->match.value(o);
  return given;
}

transcript::line match_json(const options& o) {
  return {{"seed", o.seed}, {"options", options_json(o)}};
}

}  // namespace sparring
