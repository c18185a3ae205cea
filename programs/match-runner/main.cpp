// match-runner: plays an agent against the sparring server, or a server of
// the player's own, once or many times, up to --jobs at a time; records the
// matches, makes their pages and tells how each went and all together.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "lib/equipment/broken_pipes.h"
#include "lib/equipment/network_namespace.h"
#include "lib/equipment/process.h"
#include "lib/options/whole_file.h"
#include "programs/match-runner/contain.h"
#include "programs/match-runner/run.h"
#include "programs/match-runner/tell.h"

namespace {

namespace fs = std::filesystem;

bool refuse(const std::string& why) {
  std::fprintf(stderr, "match-runner: %s\n", why.c_str());
  return false;
}

// The usage, then the sparring server's own options where it can be found.
int help() {
  runner::print_usage(stdout);
  std::fflush(stdout);
  std::string server = runner::sparring_server_path();
  if (server.empty()) {
    std::printf("(the sparring server's options are listed here once it is built)\n");
    return std::fflush(stdout) == 0 ? 0 : 2;
  }
  int status = equipment::wait_within(equipment::spawn({server, "--help"}), std::chrono::seconds(10));
  return status == 0 ? 0 : 2;
}

// The system's temporary folder: TMPDIR, else /tmp.
std::string scratch_place() {
  const char* chosen = std::getenv("TMPDIR");
  if (chosen && *chosen) return chosen;
  return "/tmp";
}

// What the sparring server's --print-match says for these options (their
// words were checked as the server reads them already).
bool server_match(runner::setup& r) {
  std::string name = scratch_place() + "/match-runner-match.XXXXXX";
  int fd = mkstemp(name.data());
  if (fd < 0) return refuse("cannot make a scratch file in " + runner::shown(scratch_place()));
  std::vector<std::string> command = {r.t.sparring_server};
  command.insert(command.end(), r.s.server_args.begin(), r.s.server_args.end());
  if (r.s.seed) command.insert(command.end(), {"--seed", std::to_string(*r.s.seed)});
  command.push_back("--print-match");
  int status = equipment::wait_within(equipment::spawn(command, fd), std::chrono::seconds(30));
  close(fd);
  std::ifstream in(name);
  r.match = transcript::line::parse(in, nullptr, false);
  unlink(name.c_str());
  return status == 0 && r.match.is_object();
}

// Every file and folder the run writes, before anything is played.
bool outputs_writable(const runner::settings& s) {
  if (!s.row() || s.one_file()) return true;
  std::error_code e;
  for (const std::string& dir : {s.record, s.report}) {
    if (dir.empty()) continue;
    fs::create_directories(dir, e);
    if (!fs::is_directory(dir) || access(dir.c_str(), W_OK) != 0)
      return refuse("cannot write into " + runner::shown(dir));
  }
  if (!s.summary_json.empty()) {
    // Tried as it will be written, and given up: an earlier summary stays
    // as it is until the row's is whole.
    command_line::whole_file probe;
    if (!probe.open(s.summary_json))
      return refuse("cannot write " + runner::shown(s.summary_json) + ": " + probe.error());
  }
  return true;
}

// Whether the matches may play at once, each in a network of its own; false
// after saying why not.
bool networks_for(runner::setup& r) {
  if (r.s.jobs == 1) return true;
  std::string why = r.s.no_namespaces ? "told so by --no-namespaces" : equipment::own_network_refused();
  if (!why.empty())
    return refuse("--jobs " + std::to_string(r.s.jobs) +
                  " needs a network namespace for each match, and this machine allows none (" +
                  why + "); --jobs 1 plays them one after another");
  r.own_networks = true;
  unsigned cores = std::thread::hardware_concurrency();
  if (cores > 0 && unsigned(r.s.jobs) > cores)
    std::fprintf(stderr,
                 "match-runner: warning: --jobs %d exceeds the %u cores: the figures measure "
                 "the crowding too\n",
                 r.s.jobs, cores);
  return true;
}

// "load average 3.10 2.05 1.20 (1, 5, 15 min) on 15 cores".
void print_load() {
  std::ifstream in("/proc/loadavg");
  double one = 0, five = 0, fifteen = 0;
  if (!(in >> one >> five >> fifteen)) return;
  std::printf("machine load %.2f %.2f %.2f (1, 5, 15 min) on %u cores\n", one, five, fifteen,
              std::thread::hardware_concurrency());
}

}  // namespace

int main(int argc, char** argv) {
  equipment::ignore_broken_pipes();
  bool asked_help = false;
  std::optional<runner::settings> s = runner::parse_settings(argc, argv, asked_help);
  if (asked_help) return help();
  if (!s) return 2;
  runner::setup r;
  r.s = *s;
  std::optional<runner::tools> t = runner::find_tools(r.s);
  if (!t) return 2;
  r.t = *t;
  // A recording, and every match of a row, needs its seed known before it
  // starts.
  // A server that is given no seed has its matches counted from 1 instead.
  if (!r.s.seed && !r.s.seed_reaches_server()) r.s.seed = 1;
  if (!r.s.seed && (r.s.row() || !r.s.record.empty()))
    r.s.seed = std::uint32_t(std::chrono::system_clock::now().time_since_epoch() /
                             std::chrono::seconds(1));
  if (!r.s.seed_reaches_server() && r.s.count() > 1) {
    if (r.s.server_running)
      std::fprintf(stderr,
                   "match-runner: warning: a server that already runs is given no seed: its %d "
                   "matches are as alike as it makes them\n",
                   r.s.count());
    else
      std::fprintf(stderr,
                   "match-runner: warning: the server's command holds no {seed}, so its %d "
                   "matches are one match played %d times unless it takes the seed from %s\n",
                   r.s.count(), r.s.count(), runner::SEED_VARIABLE);
  }
  if (!r.s.own_server() && !server_match(r)) return 2;
  if (!outputs_writable(r.s) || !networks_for(r)) return 2;
  std::string work = scratch_place() + "/match-runner.XXXXXX";
  if (!mkdtemp(work.data())) {
    refuse("cannot make a scratch folder in " + runner::shown(scratch_place()));
    return 2;
  }
  r.work = work;
  runner::remove_when_gone(r.work);
  runner::stop_on_signals();
  int status = r.s.row() ? runner::play_row(r) : runner::play_one(r);
  if (r.s.row()) print_load();
  std::error_code ignored;
  fs::remove_all(r.work, ignored);
  if (std::fflush(stdout) != 0) {
    std::perror("match-runner: standard output");
    return 2;
  }
  return status;
}
