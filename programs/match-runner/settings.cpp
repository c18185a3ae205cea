/*
 * Reads the command line into settings and refuses options that do not go together. The table
 * OPTIONS drives both the parsing and the help text, and its functions store one value each or
 * return the words of a complaint. parse_settings runs the table, gathers the remaining words for
 * the sparring server, has those checked, and then lets conflict judge the whole. The first error
 * found is the one reported, and settings are returned only when there is none.
 */
#include "programs/match-runner/settings.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "lib/options/command_line.h"
#include "lib/options/distinct_files.h"
#include "lib/outcome/outcome.h"
#include "lib/series/paired_series.h"
#include "lib/sparring_options/options.h"
#include "lib/text/safe_text.h"

namespace runner {
namespace {

using option_entry = command_line::option<settings>;

// Like the other functions of the table, returns nullptr when the value was taken, else the rest
// of a sentence about the option. The number is read into a local first, so a refused one leaves
// matches unset.
const char* apply_matches(settings& s, const char* v) {
  int n = 0;
  if (!command_line::whole_number(v, n) || n < 1 || n > 99999) return "takes a count from 1 to 99999";
  s.matches = n;
  return nullptr;
}

// A seed the runner cannot count from goes among the sparring server's
// words, which the server's own table refuses, saying why it is none.
const char* apply_seed(settings& s, const char* v) {
  // A seed that cannot be read leaves s.seed empty and travels as two words. Against a server of
  // one's own those words are refused too, by conflict, as the sparring server's.
  std::uint32_t n = 0;
  if (command_line::whole_number(v, n))
    s.seed = n;
  else
    s.server_args.insert(s.server_args.end(), {"--seed", v});
  return nullptr;
}

// The value is read straight into jobs, so a refused one such as 0 may stay there; that does no
// harm as long as a complaint means no settings are handed out.
const char* apply_jobs(settings& s, const char* v) {
  if (!command_line::whole_number(v, s.jobs) || s.jobs < 1 || s.jobs > 1000)
    return "takes a count from 1 to 1000";
  return nullptr;
}

// Takes anything above 0 up to 3600 s, an hour. Fractions such as 0.5 are allowed.
const char* apply_listen_timeout(settings& s, const char* v) {
  if (!command_line::decimal_number(v, s.listen_timeout_s) || s.listen_timeout_s <= 0 ||
      s.listen_timeout_s > 3600)
    return "takes seconds, above 0";
  return nullptr;
}

// The names let through here are the ones the test can work out a gain for. gain_words in
// sequential.cpp treats whatever is neither outcome nor late as decision, and so relies on this
// check.
const char* apply_sequential(settings& s, const char* v) {
  if (!series::is_test_figure(v)) return "takes outcome, late or decision";
  s.sequential = v;
  return nullptr;
}

// The field is a template argument, so each of margin, alpha and beta gets a plain function the
// table can hold. Only the form of the number is checked here: whether it is in range depends on
// the other options, and conflict asks that once all are read.
template <double paired::sequential_settings::*FIELD>
const char* apply_rate(settings& s, const char* v) {
  if (!command_line::decimal_number(v, s.test.*FIELD)) return "takes a number";
  return nullptr;
}

// --time-limit and --grace: seconds.
bool parse_seconds(const char* v, double& out) {
  // The upper end, 86400 s, is one day. out may have been written even when the answer is false,
  // so a caller must look at the answer before using it.
  return command_line::decimal_number(v, out) && out > 0 && out <= 86400;
}

// The field is set only when the option is given: left empty, it lets setup::plan choose the limit
// by the kind of server, which is not known until every option has been read.
const char* apply_time_limit(settings& s, const char* v) {
  double value = 0;
  if (!parse_seconds(v, value)) return "takes seconds, above 0";
  s.time_limit_s = value;
  return nullptr;
}

// Unlike the time limit, the grace has one default for every server, so it is read straight into
// its field.
const char* apply_grace(settings& s, const char* v) {
  return parse_seconds(v, s.grace_s) ? nullptr : "takes seconds, above 0";
}

// The order here is the order of the help text. --record stands twice because it means a file for
// one match and a folder for a row; the first entry stores either, and the second has no function
// and only explains the folder. An entry whose value name is nullptr is a flag without a value.
// Defaults named in these texts are set elsewhere, in settings and setup::plan, and must be
// changed together with them.
constexpr option_entry OPTIONS[] = {
    {"--agent", "PATH", "the agent executable to play (default: the agent of this build)",
     command_line::keep_text<settings, &settings::agent>},
    {"--record", "FILE",
     "play the agent's recorder (PATH-recorder, beside the agent)\n"
     "in its place and record the match to FILE; its first line\n"
     "carries the server's seed and options, so PATH-replay FILE\n"
     "tells how to play the same match again",
     command_line::keep_text<settings, &settings::record>},
    {"--matches", "N",
     "play N matches, the first with the server's --seed S\n"
     "(default: from the clock), then S+1, S+2, ...;\n"
     "one line for each as it ends, then all of them together",
     apply_matches},
    {"--seed", "S", "the (first) match's seed", apply_seed},
    {"--record", "DIR", "with --matches N: one recording a match, DIR/seed-S.jsonl", nullptr},
    {"--report", "FILE",
     "the match as a page; made from its recording with --record\n"
     "(with decision times, causes, offers and notes), else the\n"
     "server's; with --matches and --record DIR, DIR/seed-S.html\n"
     "and the series page, DIR/series.html",
     command_line::keep_text<settings, &settings::report>},
    {"--summary-json", "FILE", "with --matches: the figures of all matches and of each, as JSON",
     command_line::keep_text<settings, &settings::summary_json>},
    {"--jobs", "K",
     "play up to K matches at a time, each in a network namespace\n"
     "of its own with its own port 8888 (default 1: one after\n"
     "another, on this machine's own loopback)",
     apply_jobs},
    {"--server", "'CMD ARGS'",
     "play against this program instead of the sparring server: any\n"
     "server that listens on 127.0.0.1:8888, started for each match\n"
     "(split at spaces); the agent's recorder plays, and the figures\n"
     "come from its recording. {seed} in it is the match's seed,\n"
     "{outcome} a file for the match's outcome (also in\n"
     "MATCH_RUNNER_SEED and MATCH_RUNNER_OUTCOME); see docs/play.md",
     command_line::keep_text<settings, &settings::server>},
    {"--compare", "OTHER_AGENT",
     "with --matches and --record DIR: play OTHER_AGENT's recorder too\n"
     "on every seed (DIR/seed-S-other.jsonl), and compare each pair\n"
     "of recordings as match-compare does, a line a seed and a total",
     command_line::keep_text<settings, &settings::compare>},
    {"--sequential", "WHAT",
     "with --compare: test seed by seed whether B (OTHER_AGENT) is\n"
     "better than A on WHAT, and stop once it is decided: outcome\n"
     "(B's score over A's), late (fewer late steps) or decision (a\n"
     "lower median decision time, in ms); --matches N is the most\n"
     "seeds it may take. Exit 0: decided for B, 3: decided against\n"
     "B, 4: not decided within the N seeds",
     apply_sequential},
    {"--margin", "X", "with --sequential: the smallest gain of B's worth knowing, in WHAT's unit",
     apply_rate<&paired::sequential_settings::margin>},
    {"--alpha", "A",
     "with --sequential: the chance of deciding for B when B gains\nnothing (default 0.05)",
     apply_rate<&paired::sequential_settings::alpha>},
    {"--beta", "B",
     "with --sequential: the chance of deciding against B when B\ngains the margin (default 0.05)",
     apply_rate<&paired::sequential_settings::beta>},
    {"--listen-timeout", "SEC", "how long --server's program may take to listen (default 10)",
     apply_listen_timeout},
    {"--server-running", nullptr,
     "play against a server that already runs (started by hand, one\n"
     "that takes one agent after another): start none, play each\n"
     "match against whatever listens on 127.0.0.1:8888, one at a time",
     [](settings& s, const char*) -> const char* {
       // This alone makes own_server and row true, so even a single match is played as a row, and
       // it makes outcome_asked false.
       s.server_running = true;
       return nullptr;
     }},
    {"--time-limit", "SEC",
     "the longest a match may take (default 600 against a server of\n"
     "your own, none against the sparring server, which ends its own);\n"
     "past it, the server and the agent are stopped and the row goes on",
     apply_time_limit},
    {"--grace", "SEC",
     "how long a server of your own may stay after its match is over\n"
     "(default 5); then it is stopped, and its row says so",
     apply_grace},
    {"--no-namespaces", nullptr,
     "play as though the machine allowed no namespace: no network\n"
     "namespace a match, and no PID namespace to hold what it starts",
     [](settings& s, const char*) -> const char* {
       // setup::plan turns this into own_processes being false for each match.
       s.no_namespaces = true;
       return nullptr;
     }},
    {"--help", nullptr, "this text, and the sparring server's options", nullptr},
};

// The folder a path is in, or names, as the system would find it, whether
// or not it is there yet.
std::filesystem::path folder(const std::string& path, bool is_folder) {
  // Two spellings of one folder must compare equal, so the path is made absolute and its links are
  // resolved as far as it exists. In /w, "rec/seed-1.jsonl" as a file and "./rec/" as a folder
  // both give /w/rec.
  std::error_code e;
  std::filesystem::path p = std::filesystem::absolute(path.empty() ? "." : path, e);
  if (!e) p = std::filesystem::weakly_canonical(p, e);
  // When the system cannot resolve the path, it is only tidied as text, so a failure here never
  // stops the run.
  if (e) p = std::filesystem::path(path).lexically_normal();
  // A path ending in a slash has an empty last part. Without this step "D/" and "D" would differ,
  // and the parent of "D/" would be D itself.
  if (p.filename().empty()) p = p.parent_path();  // "D/"
  return is_folder ? p : p.parent_path();
}

// A row's folders hold a file a match: --record DIR its seed-S.jsonl (and
// seed-S-other.jsonl), --report DIR its seed-S.html. A summary given such a
// name would take a match's place, whichever seeds are played.
std::string summary_among_the_matches(const settings& s) {
  // Returns "" when the summary is out of the way, else the complaint. It is asked for rows with
  // --matches, where record and report name folders.
  if (s.summary_json.empty()) return "";
  const std::filesystem::path summary = std::filesystem::path(s.summary_json).filename();
  const std::string name = summary.string();
  // dir refers to the strings in s and copies nothing, so a held must not outlive the settings.
  struct held {
    const std::string& dir;
    const char* option;
    const char* ending;
  };
  for (const held& h : {held{s.record, "--record", ".jsonl"}, held{s.report, "--report", ".html"}}) {
    // The name is judged by its two ends, not by the seeds to be played: "seed-x.jsonl" in the
    // record folder is refused as well, while "series.jsonl" passes. Testing the name first also
    // spares looking up folders when it cannot clash.
    if (h.dir.empty() || !name.starts_with("seed-") || !name.ends_with(h.ending)) continue;
    // The same name in another folder is fine: only a summary lying directly in the row's folder
    // could replace a match's file.
    if (folder(s.summary_json, false) != folder(h.dir, true)) continue;
    return "cannot write " + text::printable(s.summary_json) + " for --summary-json: " +
           h.option + " " + text::printable(h.dir) + " holds each match's seed-S" + h.ending;
  }
  return "";
}

// What the options say together, or why they do not go together.
std::string conflict(const settings& s) {
  // Returns "" when all is well. The order of the checks matters: each may count on those before
  // it, so once --sequential has been found to have --compare, it also has --matches and --record.
  // A new rule belongs after those it builds on.
  if (s.matches) {
    for (const std::string& word : s.server_args) {
      // Cut at "=", so "--transcript=t.jsonl" is recognised as well as "--transcript"; with no "="
      // in it, the whole word is kept.
      std::string name = word.substr(0, word.find('='));
      if (name == "--transcript" || (name == "--report"))
        return name + " names one file for one match; with --matches, --record DIR keeps each";
    }
    if (!s.report.empty() && s.record.empty())
      return "--report with --matches needs --record DIR: each page is made from its recording";
  }
  // Comparing needs both recordings of every seed, so a count without a folder to keep them in is
  // not enough, nor the other way round.
  if (!s.compare.empty() && (!s.matches || s.record.empty()))
    return "--compare needs --matches N and --record DIR: it keeps both recordings of each seed";
  if (!s.sequential.empty() && s.compare.empty())
    return "--sequential tests B against A: it needs --compare OTHER_AGENT";
  // A copy, as the limit of seeds is not kept in the settings; sequential.cpp fills it in the same
  // way when the test is made, so what is checked here is what will run.
  paired::sequential_settings t = s.test;
  t.max_seeds = std::size_t(s.count());
  // Asked even without --sequential, which the first argument tells it. The names of the options
  // are added only when the test is wanted, since without it there is no test for them to belong
  // to.
  if (std::optional<std::string> fault = paired::sequential_options_fault(!s.sequential.empty(), t))
    return *fault + (s.sequential.empty() ? "" : " (--margin, --alpha, --beta, --matches)");
  if (!s.compare.empty() && !s.server.empty())
    return "--compare plays both agents on the sparring server's seeds, not with --server";
  if (s.server_running && !s.server.empty())
    return "--server-running plays a server that already runs; --server starts one: not both";
  // One running server takes one agent after another, so matches side by side would meet at the
  // same port.
  if (s.server_running && s.jobs > 1)
    return "--server-running plays one match at a time against the one server: --jobs must be 1";
  if (s.server_running && !s.compare.empty())
    return "--compare plays both agents on the sparring server's seeds, not with --server-running";
  // The words would otherwise be dropped in silence: setup::plan passes them on only when it
  // starts the sparring server. The first of them is named as the example.
  if (s.server_running && !s.server_args.empty())
    return "'" + s.server_args.front() +
           "' is the sparring server's; --server-running plays a server that already runs";
  if (!s.server.empty() && !s.server_args.empty())
    return "'" + s.server_args.front() +
           "' is the sparring server's; a server of your own takes its arguments in --server";
  // A command of spaces alone is not empty, so it counts as a server of one's own, yet splitting
  // it would leave no program to start.
  if (!s.server.empty() && s.server.find_first_not_of(' ') == std::string::npos)
    return "--server names no command";
  // This is true just when --matches is given. A single match goes on below, even against a server
  // of one's own, because its options name files, not folders.
  if (s.row() && !s.one_file()) return summary_among_the_matches(s);
  // One match's files, the server's transcript among them, and the outcome
  // beside its recording.
  std::string beside =
      s.record.empty() || !s.outcome_asked() ? "" : outcome::beside_recording(s.record);
  // Options not given stand here with an empty name. The outcome's file is listed although no
  // option names it, so that a page or summary cannot be put in its place unnoticed.
  std::vector<command_line::named_file> outputs = {{s.record, "--record"},
                                                   {s.report, "--report"},
                                                   {s.summary_json, "--summary-json"},
                                                   {beside, "the outcome beside --record"}};
  // Stops one short of the end because the file is the word after the option; a last
  // "--transcript" with nothing behind it is passed over.
  for (std::size_t i = 0; i + 1 < s.server_args.size(); ++i)
    if (s.server_args[i] == "--transcript") outputs.push_back({s.server_args[i + 1], "--transcript"});
  return command_line::colliding_files({}, outputs);
}

}  // namespace

// A running server was not started by the runner and so was never told where to write an outcome.
// A server the runner starts always is; the sparring server counts only with the toy objective.
bool settings::outcome_asked() const {
  if (server_running) return false;
  if (!server.empty()) return true;
  // Both spellings are looked for. With the words "--objective" and "toy", i is 0 and the next
  // word is there to compare; with "--objective" alone, the length test keeps the index within the
  // list.
  for (std::size_t i = 0; i < server_args.size(); ++i)
    if (server_args[i] == "--objective=toy" ||
        (server_args[i] == "--objective" && i + 1 < server_args.size() && server_args[i + 1] == "toy"))
      return true;
  return false;
}

// Nothing is returned in two cases, which the caller tells apart by help: true means the usage is
// wanted, false that a complaint has already been written.
std::optional<settings> parse_settings(int argc, char** argv, bool& help) {
  command_line::reading<settings> r =
      command_line::parse<settings>(OPTIONS, argc, argv, std::size_t(argc), true);
  // Help is looked at before any error, so asking for it works even beside options that would be
  // refused.
  help = r.help;
  if (help) return std::nullopt;
  settings& s = r.settings;
  // The seed's words, where the runner passes them on, come where they
  // stood: after every word before them.
  for (std::string& word : r.words) s.server_args.push_back(std::move(word));
  // The sparring server's words are refused here, in the runner's name.
  if (r.error.empty() && s.server.empty()) r.error = sparring::command_line_fault(s.server_args);
  // conflict runs only on words that passed the checks before it, so one mistake brings one
  // complaint.
  if (r.error.empty()) r.error = conflict(s);
  if (r.error.empty()) return s;
  command_line::refuse("match-runner", r.error);
  return std::nullopt;
}

// Writes to the stream it is given, so the same text can serve as an answer to --help or go with
// an error.
void print_usage(std::FILE* to) {
  std::fputs(
      "usage: match-runner [--agent PATH] [--record FILE] [--report FILE] [SERVER OPTIONS...]\n"
      "       match-runner --matches N [--jobs K] [--agent PATH] [--record DIR] [--report DIR]\n"
      "                    [--summary-json FILE] [SERVER OPTIONS...]\n"
      "       match-runner --matches N --record DIR --compare OTHER_AGENT [--agent PATH] [...]\n"
      "                    [--sequential WHAT --margin X [--alpha A] [--beta B]]\n"
      "       match-runner --server 'CMD ARGS' [--matches N] [--jobs K] [--agent PATH]\n"
      "                    [--record FILE|DIR] [--summary-json FILE]\n"
      "       match-runner --server-running [--matches N] [--agent PATH] [--record FILE|DIR]\n"
      "Plays an agent against the sparring server (or a server of your own):\n"
      "one match, or a row of them, recorded with the agent's recorder when\n"
      "--record is given.\n",
      to);
  // Printed from the table that parses, so an option added there shows up here without further
  // work; the synopsis above is written by hand and has to be kept in step.
  command_line::print_options<settings>(to, OPTIONS, 20);
  // The exit statuses told here have to agree with the constants in sequential.h. The last line is
  // a heading, so the sparring server's own options are meant to be printed right after this call.
  std::fputs(
      "The agent's output is kept while a match runs; after it, match-runner\n"
      "shows its exit status, how many lines it printed, how many were \"timeout\"\n"
      "(its late steps), and its first other lines. An agent that exits before it\n"
      "connects stops the sparring server at once; a server of your own has\n"
      "--grace after the agent has exited. Nothing the runner starts outlives\n"
      "it. One match exits with the server's status; a row with 0 when every\n"
      "match kept to the protocol (against a server of your own: when the\n"
      "server, unless stopped after its grace, and the agent exited 0), 1 when\n"
      "any did not, 2 for a bad command line or a program that cannot be found;\n"
      "with --sequential, when every match kept to it, 0 when the test decided\n"
      "for B, 3 against B, 4 when it was not decided within the seeds allowed.\n"
      "\n"
      "Everything else goes to the sparring server:\n\n",
      to);
}

}  // namespace runner
