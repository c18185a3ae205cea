/*
 * Turns the run's settings into the plan of one match, plays it in a process of its own, and
 * reports it when the run is a single match. setup::plan fills in commands, scratch files and
 * limits; play_held starts the match, waits for it and reads its outcome back from a file.
 * play_one adapts the plan so the server writes on the terminal, then turns the outcome into
 * printed lines and an exit status. The scratch folder in setup must exist before a plan is
 * played.
 */
#include "programs/match-runner/run.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>

#include "lib/equipment/process.h"
#include "lib/text/safe_text.h"
#include "programs/match-runner/match_process.h"
#include "programs/match-runner/tell.h"

namespace runner {

// The command is split before the values go in, so an outcome path with a space in it stays one
// word. With seed 7, "srv --seed={seed}" becomes "srv" and "--seed=7".
std::vector<std::string> own_server_command(const std::string& command, std::uint32_t seed,
                                            const std::string& outcome_file) {
  std::vector<std::string> words = equipment::words(command);
  auto put = [](std::string& word, const std::string& name, const std::string& value) {
    // The search goes on after the value just put in, so a value that itself holds the name is not
    // replaced again without end.
    for (std::size_t at = word.find(name); at != std::string::npos;
         at = word.find(name, at + value.size()))
      word.replace(at, name.size(), value);
  };
  for (std::string& word : words) {
    // {seed} goes before {outcome}: the other way round, a "{seed}" within the outcome file's path
    // would be rewritten, and the server would write elsewhere than the plan says.
    put(word, "{seed}", std::to_string(seed));
    put(word, "{outcome}", outcome_file);
  }
  return words;
}

match_plan setup::plan(std::uint32_t seed, const std::string& recording, const std::string& summary,
                       bool own_output, bool other) const {
  match_plan p;
  // Seed 7 gives WORK/7 for the one agent and WORK/7-other for the other, so the two matches of a
  // compared pair never share a file.
  std::string stem = work + "/" + std::to_string(seed) + (other ? "-other" : "");
  if (!own_output) p.server_output = stem + ".server";
  p.agent_output = stem + ".out";
  p.agent_errors = stem + ".err";
  p.listen_timeout_s = s.listen_timeout_s;
  // 1e9 s is some 31 years, in effect no limit: the sparring server ends its own matches.
  p.time_limit_s = s.time_limit_s.value_or(s.own_server() ? 600 : 1e9);
  p.grace_s = s.grace_s;
  p.outcome_asked = s.outcome_asked();
  p.own_processes = !s.no_namespaces;
  if (s.server_running) {
    p.own_server = true;  // nothing is started: the plan's server stays empty
  } else if (s.server.empty()) {
    p.server = {t.sparring_server};
    p.server.insert(p.server.end(), s.server_args.begin(), s.server_args.end());
    // With no summary asked for, "--seed" and its number are the last two words, and play_one
    // relies on that to take them off again. A word added after them here would break it.
    p.server.insert(p.server.end(), {"--seed", std::to_string(seed)});
    if (!summary.empty()) p.server.insert(p.server.end(), {"--summary-json", summary});
  } else {
    p.outcome_file = stem + ".outcome";
    p.server = own_server_command(s.server, seed, p.outcome_file);
    p.server_environment = {{SEED_VARIABLE, std::to_string(seed)},
                            {OUTCOME_VARIABLE, p.outcome_file}};
    p.own_server = true;
  }
  if (recording.empty()) {
    p.agent = {t.agent};
  } else {
    p.agent = {other ? t.other_recorder : t.recorder, recording};
    if (!s.own_server()) {
      // The match line is shared by the whole run, so the seed is set in a copy. It describes the
      // sparring server's match, hence is left out for any other server.
      transcript::line m = match;
      m["seed"] = seed;
      p.agent.insert(p.agent.end(), {"--server-match", transcript::line_text(m)});
    }
  }
  return p;
}

// The match in a process of its own (match_process.h), waited for; a signal
// to the runner is passed on to it.
match_outcome play_held(const match_plan& p, const std::string& told_file) {
  // Returns once the match's process has ended or can no longer be waited for. The result comes
  // from told_file, not from the status waitpid gives; a failed fork is told in not_started.
  pid_t pid = start_match(p, told_file, false);
  if (pid < 0) {
    match_outcome o;
    o.not_started = std::string("fork: ") + std::strerror(errno);
    return o;
  }
  bool passed_on = false;
  int raw = 0;
  for (;;) {
    if (stop_signal() && !passed_on) {
      // The minus sends SIGTERM to the whole process group whose id is pid. It is sent once, and
      // the loop goes on waiting so that the match can still end in order.
      kill(-pid, SIGTERM);
      passed_on = true;
    }
    // WNOHANG keeps the loop from blocking in waitpid, so a stop signal is noticed within about 10
    // ms. 0 means still running; a failure other than EINTR ends the wait, as it would only
    // repeat.
    pid_t done = waitpid(pid, &raw, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  match_outcome o = read_told(told_file);
  if (stop_signal()) o.stopped = true;
  return o;
}

// The outcome in the sparring server's --summary-json.
outcome::match_outcome summary_outcome(const std::string& summary) {
  std::ifstream in(summary);
  // The false turns exceptions off: a missing or broken file gives a discarded value, which is no
  // object, and so ends as a missing outcome.
  transcript::line j = transcript::line::parse(in, nullptr, false);
  if (!j.is_object() || !j.contains("outcome"))
    return outcome::match_outcome::missing("the server's summary holds no outcome");
  return outcome::from_json(j["outcome"]);
}

// One match, with the server's own output on the terminal: tools/play.sh
// as it always was.
int play_one(const setup& r) {
  std::string recording = r.s.record;
  std::vector<std::string> extra;
  // Without a recording the page is the server's; with one, the runner
  // makes it of the recording, which holds the agent's own times.
  if (!r.s.report.empty() && recording.empty()) extra = {"--report", r.s.report};
  // A recorded match's outcome goes beside its recording, from the server's
  // summary: its own file, or one in the scratch folder.
  std::string summary = r.s.summary_json;
  if (summary.empty() && r.s.outcome_asked() && !recording.empty()) summary = r.work + "/one.json";
  if (!summary.empty()) extra.insert(extra.end(), {"--summary-json", summary});
  // Without --seed, 0 only fills the place in the plan and names the scratch files; the words that
  // carry it to the server are taken off below.
  std::uint32_t seed = r.s.seed.value_or(0);
  // The summary is passed as "" though one may be wanted: its words would otherwise follow the
  // seed's, and the erase below would take them instead. They come with extra, after the erase.
  match_plan p = r.plan(seed, recording, "", true);
  if (!r.s.seed) {
    // The server picks the seed itself.
    p.server.erase(p.server.end() - 2, p.server.end());
  }
  p.server.insert(p.server.end(), extra.begin(), extra.end());
  match_outcome o = play_held(p, r.work + "/one.told");
  // A stop is told before anything else, since a match cut short may also look like an agent that
  // left early. The status follows the shell's custom: SIGTERM, 15, gives 143.
  if (o.stopped) {
    std::printf("match-runner: stopped by signal %d\n", stop_signal());
    return 128 + stop_signal();
  }
  if (!o.not_started.empty()) {
    std::fprintf(stderr, "match-runner: %s\n", shown(o.not_started).c_str());
    return 2;
  }
  if (o.agent_left_early) {
    std::printf("match-runner: the agent exited with status %d before it connected; "
                "the server is stopped\n%s",
                o.agent_status, first_lines({p.agent_output, p.agent_errors}, 5, true).c_str());
    return 1;
  }
  if (o.agent_started) {
    if (o.agent_stuck)
      std::printf("agent: still running 5 s after the match; stopped\n");
    else
      std::printf("%s", agent_report(o.agent_status, p.agent_output, p.agent_errors).c_str());
  }
  std::error_code unknown;
  // On failure file_size returns the largest value, which is above 0, so the error code has to be
  // looked at as well. An empty recording counts as none.
  bool recorded = !recording.empty() && std::filesystem::file_size(recording, unknown) > 0 && !unknown;
  if (recorded) {
    const std::string again[] = {r.t.agent + "-replay", recording};
    std::printf("recorded: %s (play it through the player again: %s)\n", shown(recording).c_str(),
                shown(text::shell_command(again)).c_str());
    if (!r.s.report.empty() && !page_from_recording(recording, r.s.report)) return 2;
    std::string why;
    if (r.s.outcome_asked() && !outcome::write_beside(recording, summary_outcome(summary), why)) {
      std::fprintf(stderr, "match-runner: cannot write %s: %s\n",
                   shown(outcome::beside_recording(recording)).c_str(), shown(why).c_str());
      return 2;
    }
  }
  // A negative status is no exit status of the server's, so it becomes 2; any other is passed on
  // as it is.
  return o.server_status < 0 ? 2 : o.server_status;
}

}  // namespace runner
