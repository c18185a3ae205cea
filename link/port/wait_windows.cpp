// Windows timers behind wait_layer.h.
//
// The system's default timer tick is 15.6 ms, and an ordinary sleep ends on
// a tick: a wait of 39.85 ms could end 15 ms late. A high-resolution
// waitable timer (Windows 10 1803 and later) ends close to the time asked
// for without changing anything for the rest of the system; where the
// system refuses one, the tick is shortened to 1 ms for the life of the run
// instead (timeBeginPeriod) and an ordinary waitable timer is used.
#include "link/wait_layer.h"

#include <windows.h>
#include <timeapi.h>

// Not yet in every edition of the headers; the value is the system's.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace wait_layer {

namespace {

// How early each kind of timer is set, so that its wake-up, late by up to
// about this much, still comes before the deadline; the rest is spun.
constexpr auto HIGH_RESOLUTION_MARGIN = std::chrono::microseconds(1000);
constexpr auto ONE_TICK_MARGIN = std::chrono::microseconds(2000);

constexpr UINT SHORT_TICK_MS = 1;

// The calling thread's timer, made on its first wait and closed with the
// thread. When the high-resolution kind is refused, the first thread to find
// out shortens the tick, and the tick is restored when the process exits.
class thread_timer {
 public:
  thread_timer() {
    handle_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                     TIMER_ALL_ACCESS);
    high_resolution_ = handle_ != nullptr;
    if (!high_resolution_) {
      static short_tick tick;
      handle_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
  }
  ~thread_timer() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  thread_timer(const thread_timer&) = delete;
  thread_timer& operator=(const thread_timer&) = delete;

  std::chrono::microseconds margin() const {
    return high_resolution_ ? HIGH_RESOLUTION_MARGIN : ONE_TICK_MARGIN;
  }

  // Sleeps for about `span`; without a timer, returns at once and the wait
  // is spun.
  void sleep_for(clock::duration span) {
    if (handle_ == nullptr || span <= clock::duration::zero()) return;
    // A negative due time is relative, in units of 100 ns.
    LARGE_INTEGER due;
    due.QuadPart = -std::chrono::duration_cast<std::chrono::nanoseconds>(span).count() / 100;
    if (SetWaitableTimer(handle_, &due, 0, nullptr, nullptr, FALSE))
      WaitForSingleObject(handle_, INFINITE);
  }

 private:
  struct short_tick {
    short_tick() : granted(timeBeginPeriod(SHORT_TICK_MS) == TIMERR_NOERROR) {}
    ~short_tick() {
      if (granted) timeEndPeriod(SHORT_TICK_MS);
    }
    bool granted;
  };

  HANDLE handle_ = nullptr;
  bool high_resolution_ = false;
};

thread_timer& this_threads_timer() {
  thread_local thread_timer timer;
  return timer;
}

}  // namespace

// Windows offers no unprivileged way to wake sooner than the timer allows;
// what can be done is to have the timer ready before the first wait.
void request_prompt_wakeups() { this_threads_timer(); }

void request_background() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

// Windows places a new thread itself; the like of keeping it to the
// starter's core (an ideal processor) is not known to help there.
core_set keep_to_this_core() { return {}; }

void restore_cores(const core_set&) {}

void wait_until(clock::time_point deadline) {
  thread_timer& timer = this_threads_timer();
  timer.sleep_for(deadline - timer.margin() - clock::now());
  spin_until(deadline);
}

// The kernel's and the user's time of the thread, in units of 100 ns; the
// system adds to them on its timer tick, so a reading is as coarse as that.
std::optional<std::chrono::nanoseconds> thread_cpu_time() {
  FILETIME created, ended, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) return std::nullopt;
  auto units = [](const FILETIME& t) {
    return (static_cast<long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return std::chrono::nanoseconds((units(kernel) + units(user)) * 100);
}

}  // namespace wait_layer
