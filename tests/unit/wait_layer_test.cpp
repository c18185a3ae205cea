// The platform's wait and scheduling request: a wait never ends before its
// deadline, and asking for prompt wake-ups changes nothing else about the
// thread and says nothing, whether the system grants it or not.
#include <gtest/gtest.h>

#include <cstdint>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "link/wait_layer.h"
#include "tests/support/capture_stdout.h"

namespace {

using wait_layer::clock;
using namespace std::chrono_literals;

TEST(WaitLayer, NeverEndsBeforeTheDeadline) {
  for (clock::duration span : {clock::duration(-1ms), clock::duration(0us),
                               clock::duration(100us), clock::duration(3ms)}) {
    double micros = std::chrono::duration<double, std::micro>(span).count();
    SCOPED_TRACE(testing::Message() << micros << " us");
    clock::time_point deadline = clock::now() + span;
    wait_layer::wait_until(deadline);
    EXPECT_GE(clock::now(), deadline);
  }
}

// The scheduler's view of a thread, as sched_getattr gives it.
struct scheduling {
  std::uint32_t size, policy;
  std::uint64_t flags;
  std::int32_t nice;
  std::uint32_t priority;
  std::uint64_t runtime_ns, deadline_ns, period_ns;
};

scheduling this_thread_scheduling() {
  scheduling s{};
  EXPECT_EQ(syscall(SYS_sched_getattr, 0, &s, sizeof s, 0), 0);
  return s;
}

// On a thread of its own, so that the rest of the suite keeps its defaults.
TEST(WaitLayer, PromptWakeupsKeepThePolicyAndTheNiceValueAndSayNothing) {
  std::thread([] {
    ASSERT_EQ(setpriority(PRIO_PROCESS, id_t(gettid()), 5), 0);
    scheduling before = this_thread_scheduling();
    capture_stdout out;
    wait_layer::request_prompt_wakeups();
    scheduling after = this_thread_scheduling();
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(after.policy, before.policy);
    EXPECT_EQ(after.nice, 5);
    EXPECT_LE(after.runtime_ns, before.runtime_ns) << "a shorter slice, or the same";
    clock::time_point deadline = clock::now() + 1ms;
    wait_layer::wait_until(deadline);
    EXPECT_GE(clock::now(), deadline);
  }).join();
}

}  // namespace
