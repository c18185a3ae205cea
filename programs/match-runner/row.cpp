// A row of matches: up to --jobs of them at a time, each in a process of its
// own (in a network of its own when more than one plays at once), each told
// in a block of lines as it ends, then all of them together.
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "lib/equipment/network_namespace.h"
#include "lib/outcome/outcome.h"
#include "lib/series/series_page.h"
#include "lib/text/safe_text.h"
#include "programs/match-runner/compared.h"
#include "programs/match-runner/match_process.h"
#include "programs/match-runner/run.h"
#include "programs/match-runner/sequential.h"
#include "programs/match-runner/tell.h"

namespace runner {
namespace {

// One match of the row, and what became of it.
struct row_match {
  std::uint32_t seed = 0;
  std::string recording, page, summary, outcome_file;
  match_plan plan;
  match_outcome outcome;
  std::optional<series::match_figures> figures;  // when it was played
  bool other = false;      // played by the agent --compare names
  bool stops_row = false;  // nothing could be played: the row ends here
  bool ended = false;      // its process ended, and told how the match went
  int status = 0;          // the row's status, when it stops here
};

std::string server_name(const setup& r) {
  if (r.s.server_running) return "the server on 127.0.0.1:8888";
  return "the server (" + shown(r.s.server) + ")";
}

std::string seconds_text(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", s);
  return text;
}

// The facts of a match that ended otherwise than by itself, each a line
// under its row: a server that stayed after it, what it left running.
std::string match_facts(const setup& r, const match_outcome& o) {
  std::string out;
  if (o.server_lingered)
    out += "  " + server_name(r) + " was still running " + seconds_text(r.s.grace_s) +
           " s after the match; stopped\n";
  if (o.leftovers > 0)
    out += "  stopped " + std::to_string(o.leftovers) +
           (o.leftovers == 1 ? " process" : " processes") + " the match left running\n";
  return out;
}

// "  outcome: score 30, win", or why there is none, under the match's row.
std::string outcome_fact(const match_outcome& o) {
  if (!o.reported) return "";
  std::string lead = o.reported->scored() ? "  outcome: " : "  ";
  return lead + shown(outcome::describe(*o.reported)) + "\n";
}

// The match's block of lines, and its figures when it was played.
std::string tell_match(const setup& r, row_match& e) {
  const match_outcome& o = e.outcome;
  std::string seed = "seed " + std::to_string(e.seed) + ": ";
  std::string out;
  if (o.stopped) return "";
  if (!o.not_started.empty()) {
    e.stops_row = true;
    e.status = 2;
    return seed + "no match played: " + shown(o.not_started) + "\n";
  }
  if (o.past_time_limit) {
    return seed + "the match ran past its time limit of " + seconds_text(e.plan.time_limit_s) +
           " s: " + (r.s.server_running ? "the agent was" : server_name(r) + " and the agent were") +
           " stopped\n" + match_facts(r, o) + first_lines({e.plan.server_output}, 5);
  }
  if (!o.server_trouble.empty()) {
    // A server of one's own that failed costs this match, not the row.
    return seed + server_name(r) + " " + o.server_trouble + "\n" +
           first_lines({e.plan.server_output}, 5);
  }
  if (o.agent_left_early) {
    out = "match-runner: the agent exited with status " + std::to_string(o.agent_status) +
          " before it connected; the server is stopped\n" +
          first_lines({e.plan.agent_output, e.plan.agent_errors}, 5, true);
    if (!r.s.own_server()) {
      e.stops_row = true;
      e.status = 1;
    }
    return out + seed + "no match played\n";
  }
  std::string why;
  if (!r.s.own_server()) {
    int late = timeout_lines(e.plan.agent_output);
    e.figures = series::read_match(e.summary, late, why);
    if (!e.figures) {
      // No match was played (no agent, no port): the row ends here.
      e.stops_row = true;
      e.status = o.server_status < 0 ? 2 : o.server_status;
      out = seed + "no match played\n" + whole_text(e.plan.server_output);
      if (o.agent_started) out += agent_report(o.agent_status, e.plan.agent_output, e.plan.agent_errors);
      return out;
    }
    if (!e.recording.empty()) {
      e.figures->recorded_late = recorded_late_steps(e.recording, why);
      if (!e.figures->recorded_late) out += "  (the recording cannot be read: " + shown(why) + ")\n";
    }
  } else {
    e.figures = recorded_figures(e.recording, e.seed, why);
    if (!e.figures) {
      return seed + "no recording of the match: " + shown(why) + "\n" +
             agent_report(o.agent_status, e.plan.agent_output, e.plan.agent_errors) +
             match_facts(r, o);
    }
    if (e.figures->states_sent == 0 && o.agent_status != 0) {
      // It never had a state: it left before it connected, or was refused.
      e.figures.reset();
      return seed + "no match played: the agent exited with status " +
             std::to_string(o.agent_status) + " before a state came\n" +
             first_lines({e.plan.agent_output, e.plan.agent_errors}, 5, true) + match_facts(r, o);
    }
    // A server that stayed after its match and was stopped ended cleanly.
    e.figures->exited_cleanly =
        (o.server_status == 0 || o.server_lingered || r.s.server_running) && o.agent_status == 0;
    if (!r.s.seed_reaches_server()) e.figures->seed_note = "not given to the server";
  }
  if (o.reported) {
    e.figures->outcome = o.reported;
    if (!e.recording.empty() && !outcome::write_beside(e.recording, *o.reported, why)) {
      e.stops_row = true;
      e.status = 2;
      out += "  cannot write " + shown(outcome::beside_recording(e.recording)) + ": " +
             shown(why) + "\n";
    }
  }
  std::string head = series::match_line(*e.figures) + "\n";
  if (!r.s.own_server() && o.server_status != 0) head += violation_lines(e.plan.server_output);
  head += outcome_fact(o);
  if (!r.s.server.empty() && o.server_status != 0 && !o.server_lingered)
    head += "  " + server_name(r) + " exited with status " + std::to_string(o.server_status) +
            "\n" + first_lines({e.plan.server_output}, 5);
  head += match_facts(r, o);
  if (o.agent_stuck)
    head += "agent: still running 5 s after the match; stopped\n";
  else if (o.agent_status != 0)
    head += agent_report(o.agent_status, e.plan.agent_output, e.plan.agent_errors);
  if (!e.page.empty() && e.figures && !page_from_recording(e.recording, e.page)) {
    e.stops_row = true;
    e.status = 2;
  }
  return head + out;
}

// "3 of 20 done, 4 playing", on a terminal only, rewritten in place.
class progress {
 public:
  explicit progress(int total) : shown_(isatty(STDOUT_FILENO) == 1), total_(total) {}
  // Written again only when it says something new.
  void show(int done, int playing) {
    if (!shown_ || (done == done_ && playing == playing_)) return;
    done_ = done;
    playing_ = playing;
    std::printf("\r\033[K%d of %d done, %d playing", done, total_, playing);
    std::fflush(stdout);
  }
  void clear() {
    if (!shown_) return;
    std::printf("\r\033[K");
    done_ = playing_ = -1;
  }

 private:
  bool shown_;
  int total_;
  int done_ = -1, playing_ = -1;
};

}  // namespace

// With --compare, the pairs as they end: each compared once both its
// matches have ended, told at once, and taken into the sequential test (if
// any) in seed order.
class pairs_so_far {
 public:
  pairs_so_far(const setup& r, std::size_t seeds)
      : pairs_(seeds), ended_(seeds, 0), test_(r.s), testing_(!r.s.sequential.empty()) {}

  // Entry i (2k: A on seed k, 2k + 1: B) has ended; the lines to print.
  std::string ended(const std::vector<row_match>& all, std::size_t i) {
    std::size_t k = i / 2;
    if (++ended_[k] < 2) return "";
    const row_match &a = all[2 * k], &b = all[2 * k + 1];
    pairs_[k] = compare_seed({a.seed, a.recording, b.recording});
    std::string out = seed_line(*pairs_[k]);
    while (testing_ && taken_ < pairs_.size() && pairs_[taken_]) out += test_.take(*pairs_[taken_++]);
    return out;
  }
  // The sequential test has decided: no more seeds are started.
  bool enough() const { return testing_ && test_.decided(); }
  bool testing() const { return testing_; }
  const sequential_run& test() const { return test_; }
  std::vector<seed_pair> compared() const {
    std::vector<seed_pair> out;
    for (const std::optional<seed_pair>& p : pairs_)
      if (p) out.push_back(*p);
    return out;
  }

 private:
  std::vector<std::optional<seed_pair>> pairs_;
  std::vector<int> ended_;
  sequential_run test_;
  bool testing_;
  std::size_t taken_ = 0;
};

// The paired series' JSON beside the recordings (DIR/series.json) and,
// with --report DIR, its page (DIR/series.html), whose links lead to each
// match's page beside it.
bool write_series(const setup& r, const pairs_so_far& pairs, std::vector<seed_pair> compared,
                  bool every_seed_played) {
  series::paired_series s;
  for (seed_pair& p : compared) {
    if (!r.s.report.empty()) {
      p.a_page = "seed-" + std::to_string(p.seed) + ".html";
      p.b_page = "seed-" + std::to_string(p.seed) + "-other.html";
    }
    s.pairs.push_back(std::move(p));
  }
  if (pairs.testing()) s.test = pairs.test().path(every_seed_played);
  const std::string json_path = r.s.record + "/series.json";
  transcript::line_writer json;
  if (!(json.open(json_path) && json.write(series::paired_series_json(s)) && json.close())) {
    std::fprintf(stderr, "match-runner: cannot write %s: %s\n", shown(json_path).c_str(),
                 json.error().c_str());
    return false;
  }
  if (r.s.report.empty()) return true;
  const std::string page = r.s.report + "/series.html";
  std::string why;
  if (!series::write_series_page(s, page, why)) {
    std::fprintf(stderr, "match-runner: cannot write %s: %s\n", shown(page).c_str(), why.c_str());
    return false;
  }
  std::printf("series page: %s\n", shown(page).c_str());
  return true;
}

namespace {

// A row of one agent's matches, with --report DIR: its page
// (DIR/series.html), a row a match, each linked to its page beside it.
bool write_plain_series(const setup& r, const std::vector<series::match_figures>& figures) {
  if (r.s.report.empty() || r.s.one_file()) return true;
  std::vector<std::string> pages;
  for (const series::match_figures& m : figures)
    pages.push_back("seed-" + std::to_string(m.seed) + ".html");
  const std::string page = r.s.report + "/series.html";
  std::string why;
  if (!series::write_series_page(figures, pages, page, why)) {
    std::fprintf(stderr, "match-runner: cannot write %s: %s\n", shown(page).c_str(), why.c_str());
    return false;
  }
  std::printf("series page: %s\n", shown(page).c_str());
  return true;
}

// The row's matches, each with its files and its plan. With --compare,
// every seed is played twice, by the agent and then by the other agent,
// whose files are named "-other": entries 2k and 2k + 1.
std::vector<row_match> plan_row(const setup& r) {
  const std::size_t seeds = std::size_t(r.s.count());
  const std::size_t per_seed = r.s.compare.empty() ? 1 : 2;
  std::vector<row_match> all(seeds * per_seed);
  for (std::size_t i = 0; i < all.size(); ++i) {
    row_match& e = all[i];
    e.other = i % per_seed == 1;
    e.seed = std::uint32_t(*r.s.seed + i / per_seed);  // wraps past 4294967295, as seeds do
    std::string name = std::to_string(e.seed) + (e.other ? "-other" : "");
    std::string stem = r.work + "/" + name;
    if (!r.s.record.empty())
      e.recording = r.s.one_file() ? r.s.record : r.s.record + "/seed-" + name + ".jsonl";
    else if (r.s.own_server())
      e.recording = stem + ".jsonl";  // the evidence against a server of one's own
    if (!r.s.report.empty())
      e.page = r.s.one_file() ? r.s.report : r.s.report + "/seed-" + name + ".html";
    if (!r.s.own_server()) e.summary = stem + ".json";
    e.outcome_file = stem + ".told";
    e.plan = r.plan(e.seed, e.recording, e.summary, false, e.other);
  }
  return all;
}

// The row as it is being played: the matches playing (by their process),
// the next to start, how many ended, and whether it stops before its end.
struct row_play {
  std::size_t per_seed = 1;  // 2 with --compare
  std::map<pid_t, std::size_t> playing;
  std::size_t next = 0, done = 0;
  bool stopping = false;
  int status = 0;  // the row's, once it stops

  void stop(int with) {
    if (stopping) return;
    stopping = true;
    status = with;
  }
};

// Starts matches until --jobs of them play, or none is left to start.
// Once the test has decided, a seed begun is still played to its pair.
void start_due(const setup& r, std::vector<row_match>& all, const pairs_so_far& pairs,
               row_play& row) {
  while (!row.stopping && row.next < all.size() &&
         row.playing.size() < std::size_t(r.s.jobs) &&
         !(pairs.enough() && row.next % row.per_seed == 0)) {
    std::fflush(stdout);
    pid_t pid = start_match(all[row.next].plan, all[row.next].outcome_file, r.own_networks);
    if (pid < 0) {
      std::perror("match-runner: fork");
      row.stop(2);
      return;
    }
    row.playing[pid] = row.next++;
  }
}

// Entry `index`, whose process ended: how its match went, told in its
// block of lines, and its pair's when both have ended.
void take_ended(const setup& r, std::vector<row_match>& all, std::size_t index, pairs_so_far& pairs,
                row_play& row, progress& line) {
  row_match& e = all[index];
  ++row.done;
  e.outcome = read_told(e.outcome_file);
  e.ended = true;
  std::string told = (e.other ? "other agent, " : "") + tell_match(r, e);
  line.clear();
  std::fputs(told.c_str(), stdout);
  if (row.per_seed == 2) std::fputs(pairs.ended(all, index).c_str(), stdout);
  if (e.stops_row) row.stop(e.status);
}

// Plays the row, up to --jobs at a time, each match told as it ends, until
// all have ended or the row stops: a signal is handed on to every match
// playing, and the row waits for them.
row_play play_all(const setup& r, std::vector<row_match>& all, pairs_so_far& pairs) {
  row_play row;
  row.per_seed = r.s.compare.empty() ? 1 : 2;
  progress line(int(all.size()));
  bool forwarded = false;
  while (row.done < all.size() && !(row.stopping && row.playing.empty())) {
    if (stop_signal() && !forwarded) {
      for (const auto& [pid, index] : row.playing) kill(-pid, SIGTERM);
      forwarded = row.stopping = true;
    }
    start_due(r, all, pairs, row);
    line.show(int(row.done), int(row.playing.size()));
    if (row.playing.empty()) break;
    // Looked for in turns, so that a signal is seen at once.
    int raw = 0;
    pid_t pid = waitpid(-1, &raw, WNOHANG);
    if (pid == 0 || (pid < 0 && errno == EINTR)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (pid < 0) break;
    auto at = row.playing.find(pid);
    if (at == row.playing.end()) continue;
    const std::size_t index = at->second;
    row.playing.erase(at);
    take_ended(r, all, index, pairs, row, line);
  }
  line.clear();
  std::fflush(stdout);
  return row;
}

// A row that signal `number` stopped: how far it came.
int tell_stopped(int number, const std::vector<row_match>& all) {
  // Counted are the matches that ended by themselves, not those it stopped.
  std::size_t finished = std::size_t(std::count_if(
      all.begin(), all.end(), [](const row_match& e) { return e.ended && !e.outcome.stopped; }));
  std::printf("match-runner: stopped by signal %d after %zu of %zu matches\n", number, finished,
              all.size());
  return 128 + number;
}

// With --compare: the pairs' total, the sequential test's result and the
// paired series' files; whether every pair was compared, or nothing when
// the series' files could not be written.
std::optional<bool> sum_up_pairs(const setup& r, const std::vector<row_match>& all,
                                 const pairs_so_far& pairs, bool every_seed_played) {
  std::vector<seed_pair> compared = pairs.compared();
  std::fputs(total_lines(compared).c_str(), stdout);
  bool all_compared = std::all_of(compared.begin(), compared.end(),
                                  [](const seed_pair& p) { return p.compared; });
  const std::string command[] = {"match-compare", all[0].recording, all[1].recording};
  std::printf("(%s tells one seed in full)\n", shown(text::shell_command(command)).c_str());
  if (pairs.testing()) std::fputs(pairs.test().result_lines(every_seed_played).c_str(), stdout);
  if (!write_series(r, pairs, compared, every_seed_played)) return std::nullopt;
  return all_compared;
}

// The row's matches together, once all that were begun have ended: the
// total, the pairs' with --compare, and --summary-json; the row's status.
int sum_up(const setup& r, const std::vector<row_match>& all, const pairs_so_far& pairs,
           bool every_seed_played) {
  // Each match with the exit statuses of its server and its agent.
  std::vector<series::match_figures> figures, others;
  for (const row_match& e : all) {
    if (!e.figures) continue;
    std::vector<series::match_figures>& to = e.other ? others : figures;
    to.push_back(*e.figures);
    to.back().server_status = e.outcome.server_status;
    to.back().agent_status = e.outcome.agent_status;
    if (!e.recording.empty()) to.back().decision_p99_ms = series::decision_p99_of(e.recording);
  }
  std::size_t played = figures.size() + others.size();
  if (played < all.size())
    std::printf("not played: %zu of %zu matches, their server failed\n", all.size() - played,
                all.size());
  if (figures.empty()) return 1;
  series::print_total(figures);
  bool kept = played == all.size() &&
              std::all_of(figures.begin(), figures.end(), [](const auto& m) { return m.kept_protocol(); }) &&
              std::all_of(others.begin(), others.end(), [](const auto& m) { return m.kept_protocol(); });
  if (!r.s.compare.empty()) {
    std::optional<bool> compared = sum_up_pairs(r, all, pairs, every_seed_played);
    if (!compared) return 2;
    kept = kept && *compared;
  } else if (!write_plain_series(r, figures)) {
    return 2;
  }
  if (!r.s.summary_json.empty()) {
    transcript::line_writer json;
    if (!(json.open(r.s.summary_json) && json.write(series::total_json(figures)) &&
          json.close())) {
      std::fprintf(stderr, "match-runner: cannot write %s: %s\n", shown(r.s.summary_json).c_str(),
                   json.error().c_str());
      return 2;
    }
  }
  if (!kept) return 1;
  return pairs.testing() ? pairs.test().status() : 0;
}

}  // namespace

int play_row(const setup& r) {
  std::vector<row_match> all = plan_row(r);
  pairs_so_far pairs(r, r.s.compare.empty() ? 0 : all.size() / 2);
  row_play row = play_all(r, all, pairs);
  if (int number = stop_signal()) return tell_stopped(number, all);
  if (row.stopping) return row.status;
  // The seeds the test did not need were never begun.
  const bool every_seed_played = row.next == all.size();
  all.resize(row.next);
  return sum_up(r, all, pairs, every_seed_played);
}

}  // namespace runner
