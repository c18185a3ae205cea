// POSIX timers and scheduler behind wait_layer.h, for the systems without
// Linux's own calls (macOS and the BSDs): nothing here but what POSIX names.
//
// POSIX has no unprivileged way to ask for a shorter slice, nor one to keep a
// thread to a core, so those requests change nothing. The sleep is relative
// (nanosleep), counted afresh from the clock after every interruption: not
// every system has clock_nanosleep (macOS has none), and steady_clock need not
// be CLOCK_MONOTONIC (libc++ on macOS reads another clock), so an absolute
// time of one clock cannot be handed to the other.
#include "link/wait_layer.h"

#include <cerrno>
#include <ctime>
#include <pthread.h>
#include <sched.h>

namespace wait_layer {

namespace {

// How early the sleep ends; the rest of the wait is spun. More than Linux's
// margin: these systems' timers may coalesce wake-ups by more than Linux's
// 50 us slack, and nothing has been measured there.
constexpr auto SPIN_MARGIN = std::chrono::microseconds(500);

timespec as_timespec(clock::duration span) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
  auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(span - seconds);
  return {static_cast<std::time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

}  // namespace

void request_prompt_wakeups() {}

// The lowest priority of the ordinary policy, for this thread alone
// (pthread_setschedparam, unlike setpriority, is a thread's own everywhere).
// Where that policy has one priority (Linux), nothing changes.
void request_background() {
  int policy = 0;
  sched_param param{};
  if (pthread_getschedparam(pthread_self(), &policy, &param) != 0 || policy != SCHED_OTHER)
    return;  // a real-time policy is the owner's
  int lowest = sched_get_priority_min(SCHED_OTHER);
  if (lowest < 0 || lowest >= param.sched_priority) return;
  param.sched_priority = lowest;
  pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
}

core_set keep_to_this_core() { return {}; }

void restore_cores(const core_set&) {}

void wait_until(clock::time_point deadline) {
  clock::time_point wake = deadline - SPIN_MARGIN;
  for (clock::time_point now = clock::now(); now < wake; now = clock::now()) {
    timespec span = as_timespec(wake - now);
    if (nanosleep(&span, nullptr) == 0) break;
    if (errno != EINTR) break;  // the spin below still keeps the deadline
  }
  spin_until(deadline);
}

// A POSIX option (Thread CPU-Time Clocks) that macOS and the BSDs have;
// where a system lacks it, there is no reading.
std::optional<std::chrono::nanoseconds> thread_cpu_time() {
#ifdef CLOCK_THREAD_CPUTIME_ID
  timespec used{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used) != 0) return std::nullopt;
  return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
#else
  return std::nullopt;
#endif
}

}  // namespace wait_layer
