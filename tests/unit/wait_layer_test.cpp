// The platform's wait and scheduling requests: a wait never ends before its
// deadline, asking for prompt wake-ups changes nothing else about the
// thread and says nothing, whether the system grants it or not, and a
// thread kept to its core while it starts another gets its cores back.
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

int cores_of_this_thread() {
  cpu_set_t mask;
  EXPECT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
  return CPU_COUNT(&mask);
}

#ifdef TESTS_WAIT_PORT_POSIX
// POSIX lets no thread choose its cores: the port changes none and says
// their set is not known, and restoring that set changes nothing either.
TEST(WaitLayer, APosixThreadKeepsEveryCoreItHad) {
  std::thread([] {
    int had = cores_of_this_thread();
    wait_layer::core_set cores = wait_layer::keep_to_this_core();
    EXPECT_FALSE(cores.known);
    EXPECT_EQ(cores_of_this_thread(), had);
    wait_layer::restore_cores(cores);
    EXPECT_EQ(cores_of_this_thread(), had);
  }).join();
}
#else
// A thread started while its starter keeps to one core starts on that
// core; both get back every core they had. On a thread of its own, so that
// the rest of the suite keeps its cores whatever happens here.
TEST(WaitLayer, AThreadStartsOnItsStartersCoreAndBothGetTheirCoresBack) {
  std::thread([] {
    int had = cores_of_this_thread();
    if (had < 2) GTEST_SKIP() << "one core: nothing to narrow";
    wait_layer::core_set cores = wait_layer::keep_to_this_core();
    ASSERT_TRUE(cores.known);
    EXPECT_EQ(cores_of_this_thread(), 1);
    int started_with = 0, then = 0;
    std::thread started([&] {
      started_with = cores_of_this_thread();
      wait_layer::restore_cores(cores);
      then = cores_of_this_thread();
    });
    wait_layer::restore_cores(cores);
    EXPECT_EQ(cores_of_this_thread(), had);
    started.join();
    EXPECT_EQ(started_with, 1);
    EXPECT_EQ(then, had);
  }).join();
}
#endif

}  // namespace
