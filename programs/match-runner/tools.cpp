/*
 * Finds the executables a match needs and returns their paths, or names the first missing one on
 * stderr and returns nothing. Programs the settings do not name are looked for from the folder of
 * the running executable. find_tools settles the agent before the recorder, because the recorder's
 * path is the agent's with "-recorder" added.
 */
#include "programs/match-runner/tools.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "programs/match-runner/tell.h"

namespace runner {
namespace {

namespace fs = std::filesystem;

// The folder match-runner was started from.
fs::path own_folder() {
  // Passing an error code keeps read_symlink from throwing; a failure becomes an empty path, on
  // which beside gives up.
  std::error_code e;
  fs::path self = fs::read_symlink("/proc/self/exe", e);
  return e ? fs::path() : self.parent_path();
}

// access with X_OK also succeeds on a folder that may be entered, so folders are ruled out
// separately.
bool runnable(const fs::path& p) { return !p.empty() && access(p.c_str(), X_OK) == 0 && !fs::is_directory(p); }

// `name` beside match-runner (installed), or where the build tree puts it,
// `build_folder` counted from match-runner's own.
std::string beside(const std::string& name, const std::string& build_folder) {
  fs::path folder = own_folder();
  if (folder.empty()) return "";
  // The neighbour wins over the build tree. From /b/match-runner, "../sparring" gives
  // /b/match-runner/../sparring/sparring-server, which is normalized to
  // /b/sparring/sparring-server.
  for (const fs::path& p : {folder / name, folder / build_folder / name})
    if (runnable(p)) return p.lexically_normal().string();
  return "";
}

// What is missing names paths from the command line: printable.
bool missing(const std::string& what) {
  std::fprintf(stderr, "match-runner: %s\n", shown(what).c_str());
  return false;
}

}  // namespace

std::string sparring_server_path() { return beside("sparring-server", "../sparring"); }

std::optional<tools> find_tools(const settings& s) {
  tools t;
  if (!s.own_server()) {
    t.sparring_server = sparring_server_path();
    // missing returns false every time, so `!missing(...)` prints the message and lets the return
    // go ahead.
    if (t.sparring_server.empty() &&
        !missing("no sparring-server beside match-runner (the target "
                 "step_agent_sparring_server builds it)"))
      return std::nullopt;
  }
  t.agent = s.agent;
  if (t.agent.empty()) {
    t.agent = beside("agent", "../..");
    if (t.agent.empty() &&
        !missing("no agent in this build (the target agent builds it; or name one with --agent PATH)"))
      return std::nullopt;
  }
  if (!runnable(t.agent) && !missing("no agent executable at " + t.agent)) return std::nullopt;
  // A name without a folder is the file here, not a program on PATH.
  std::error_code e;
  // Done before the recorder's name is built, so that path is absolute too. If the conversion
  // fails, the path stays as given.
  if (fs::path absolute = fs::absolute(t.agent, e); !e) t.agent = absolute.lexically_normal().string();
  if (!s.record.empty() || s.own_server()) {
    t.recorder = t.agent + "-recorder";
    std::string target = fs::path(t.recorder).filename().string();
    if (!runnable(t.recorder) &&
        !missing("no recorder beside the agent: " + t.recorder + " (the target " + target +
                 " builds it; add_step_agent makes NAME-recorder beside NAME)"))
      return std::nullopt;
  }
  if (!s.compare.empty()) {
    t.other_recorder = s.compare + "-recorder";
    if (!runnable(s.compare) && !missing("no agent executable at " + s.compare)) return std::nullopt;
    if (!runnable(t.other_recorder) &&
        !missing("no recorder beside the other agent: " + t.other_recorder +
                 " (add_step_agent builds NAME-recorder beside NAME)"))
      return std::nullopt;
  }
  return t;
}

}  // namespace runner
