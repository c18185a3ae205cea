// Linux timers and scheduler behind wait_layer.h.
//
// A sleeping thread that wakes while every core is busy with work of the same
// priority may wait for a running task to use up its slice (a few ms) before
// it runs. Since Linux 6.12 the fair scheduler lets an ordinary thread ask for
// a shorter slice (sched_runtime, without privilege), and a task with a
// shorter slice may preempt the running one when it wakes. Older kernels
// ignore the field for the fair policy.
#include "link/wait_layer.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace wait_layer {

namespace {

// The kernel's struct sched_attr up to sched_period, the layout of its first
// version, spelt out here because the C library may or may not declare it;
// `size` tells the kernel which version it is given.
struct sched_attributes {
  std::uint32_t size;
  std::uint32_t policy;
  std::uint64_t flags;
  std::int32_t nice;
  std::uint32_t priority;
  std::uint64_t runtime_ns;
  std::uint64_t deadline_ns;
  std::uint64_t period_ns;
};
static_assert(sizeof(sched_attributes) == 48);

constexpr std::uint64_t RESET_ON_FORK = 0x01;  // SCHED_FLAG_RESET_ON_FORK

// The shortest slice the fair scheduler grants.
constexpr std::uint64_t SHORT_SLICE_NS = 100'000;

// The nice value of a background thread: a tenth of an ordinary thread's
// share of a contended core, which is still far more than writing needs.
constexpr int BACKGROUND_NICE = 10;

// How early the sleep ends: enough for the timer's slack (50 us by default)
// and a prompt wake-up; the rest of the wait is spun.
constexpr auto SPIN_MARGIN = std::chrono::microseconds(150);

// Changes only the slice, keeping the thread's policy and nice value; any
// failure leaves the thread as it was.
void ask_for_slice(std::uint64_t runtime_ns) {
  sched_attributes attributes{};
  if (syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0) return;
  if (attributes.policy != SCHED_OTHER) return;  // a real-time or batch policy is the owner's
  attributes.size = sizeof attributes;
  attributes.flags &= RESET_ON_FORK;  // an owner's wish that children start afresh stays
  attributes.runtime_ns = runtime_ns;
  syscall(SYS_sched_setattr, 0, &attributes, 0);
}

timespec as_timespec(clock::time_point at) {
  auto since = at.time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
  return {static_cast<std::time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

}  // namespace

static_assert(sizeof(cpu_set_t) <= sizeof(core_set::bits));

// One core of those the thread may use, or none when it may use only one
// anyway; then nothing is narrowed and nothing restored.
core_set keep_to_this_core() {
  core_set had;
  cpu_set_t mask;
  if (sched_getaffinity(0, sizeof mask, &mask) != 0 || CPU_COUNT(&mask) < 2) return had;
  int core = sched_getcpu();
  if (core < 0 || core >= CPU_SETSIZE) return had;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(core, &one);
  if (sched_setaffinity(0, sizeof one, &one) != 0) return had;
  std::memcpy(had.bits.data(), &mask, sizeof mask);
  had.known = true;
  return had;
}

void restore_cores(const core_set& cores) {
  if (!cores.known) return;
  cpu_set_t mask;
  std::memcpy(&mask, cores.bits.data(), sizeof mask);
  sched_setaffinity(0, sizeof mask, &mask);
}

void request_prompt_wakeups() { ask_for_slice(SHORT_SLICE_NS); }

// A nice value is a thread's own on Linux; raising it needs no privilege.
void request_background() {
  errno = 0;
  int nice = getpriority(PRIO_PROCESS, 0);
  if (errno == 0 && nice < BACKGROUND_NICE) setpriority(PRIO_PROCESS, 0, BACKGROUND_NICE);
}

// steady_clock is CLOCK_MONOTONIC, so its time points are the absolute
// times of that clock; an absolute sleep does not drift when interrupted.
void wait_until(clock::time_point deadline) {
  timespec wake = as_timespec(deadline - SPIN_MARGIN);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
  }
  spin_until(deadline);
}

std::optional<std::chrono::nanoseconds> thread_cpu_time() {
  timespec used{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used) != 0) return std::nullopt;
  return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

}  // namespace wait_layer
