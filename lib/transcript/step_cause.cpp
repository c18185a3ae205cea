#include "lib/transcript/step_cause.h"

#include <cmath>
#include <cstdint>

namespace transcript {
namespace {

// Times are written to the microsecond; they are compared in whole
// microseconds, so that an edge read back from a file is the edge written.
std::int64_t us(double ms) { return std::llround(ms * 1000); }

}  // namespace

std::optional<const char*> late_cause(const late_step& step) {
  const step_times& t = step.times;
  if (step.threw) return "threw";
  if (!t.returned_ms) return "unfinished";
  bool in_time = t.deadline_ms && us(*t.returned_ms) < us(*t.deadline_ms);
  if (in_time && step.undecided) return "undecided";
  if (t.began_ms && t.worker_ms &&
      us(*t.began_ms) - us(*t.worker_ms) > us(BEGAN_LATE_AFTER_MS))
    return "began_late";
  if (in_time) return "off_cpu";
  if (!t.cpu_ms || !t.began_ms) return std::nullopt;
  std::int64_t wall = us(*t.returned_ms) - us(*t.began_ms);
  return us(*t.cpu_ms) * OWN_WORK_WHOLE >= wall * OWN_WORK_PARTS ? "overran" : "off_cpu";
}

}  // namespace transcript
