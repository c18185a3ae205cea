#include "programs/match-runner/match_process.h"

#include <fcntl.h>
#include <fstream>
#include <unistd.h>

#include "lib/equipment/network_namespace.h"
#include "lib/transcript/lines.h"
#include "programs/match-runner/contain.h"

namespace runner {
namespace {

transcript::line told_json(const match_outcome& o) {
  transcript::line j = {{"server_status", o.server_status},   {"agent_status", o.agent_status},
                        {"agent_started", o.agent_started},   {"agent_left_early", o.agent_left_early},
                        {"agent_stuck", o.agent_stuck},       {"server_trouble", o.server_trouble},
                        {"not_started", o.not_started},       {"stopped", o.stopped},
                        {"server_lingered", o.server_lingered},
                        {"past_time_limit", o.past_time_limit},
                        {"leftovers", o.leftovers}};
  if (o.reported) j["reported"] = outcome::to_json(*o.reported);
  return j;
}

// The match's own process: held, into its own network when asked, then the
// match, then how it went, into its file.
[[noreturn]] void match_process(pid_t runner, const match_plan& plan, const std::string& told_file,
                                bool own_network) {
  forget_removal();
  // Its own process group, which the runner stops as one; nothing of the
  // terminal's, which the runner's group holds.
  setpgid(0, 0);
  int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (nothing >= 0) dup2(nothing, STDIN_FILENO);
  match_outcome o;
  std::string why = own_network ? equipment::enter_own_network() : "";
  if (why.empty()) {
    // Without a namespace of its own, it is the reaper of what it starts.
    hold_match(runner, plan.own_processes);
    o = play_match(plan);
  } else {
    o.not_started = "no network of its own: " + why;
  }
  // A match the runner stopped is no match to tell, however it ended.
  if (stop_signal()) o.stopped = true;
  transcript::line_writer out;
  bool told = out.open(told_file) && out.write(told_json(o)) && out.close();
  _exit(told ? 0 : 3);
}

}  // namespace

pid_t start_match(const match_plan& plan, const std::string& told_file, bool own_network) {
  pid_t runner = getpid();
  pid_t pid = fork();
  if (pid == 0) match_process(runner, plan, told_file, own_network);
  if (pid > 0) setpgid(pid, pid);  // so that it is its own group whichever runs first
  return pid;
}

match_outcome read_told(const std::string& told_file) {
  match_outcome o;
  std::ifstream in(told_file);
  transcript::line j = transcript::line::parse(in, nullptr, false);
  if (!j.is_object()) {
    o.not_started = "the match's process ended without telling how the match went";
    return o;
  }
  o.server_status = j.value("server_status", -1);
  o.agent_status = j.value("agent_status", -1);
  o.agent_started = j.value("agent_started", false);
  o.agent_left_early = j.value("agent_left_early", false);
  o.agent_stuck = j.value("agent_stuck", false);
  o.stopped = j.value("stopped", false);
  o.server_trouble = j.value("server_trouble", "");
  o.not_started = j.value("not_started", "");
  o.server_lingered = j.value("server_lingered", false);
  o.past_time_limit = j.value("past_time_limit", false);
  o.leftovers = j.value("leftovers", 0);
  if (auto r = j.find("reported"); r != j.end()) o.reported = outcome::from_json(*r);
  return o;
}

}  // namespace runner
