// Why a late step was late, from its timeline alone: one table of timelines
// across every cause and the edges between them.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lib/transcript/step_cause.h"

namespace {

// A worker that began at 10 ms, with its deadline at 50 ms, looked for at
// 50.05 ms; a call that began at `began` and returned at `returned` (none:
// still running), with `cpu` ms of its own.
transcript::step_times timeline(double began, std::optional<double> returned,
                                std::optional<double> cpu, double worker = 10) {
  transcript::step_times t;
  t.state_ms = worker - 0.2;
  t.worker_ms = worker;
  t.began_ms = began;
  t.returned_ms = returned;
  if (returned) t.cpu_ms = cpu;
  t.deadline_ms = 50;
  t.looked_ms = 50.05;
  t.sent_ms = 50.1;
  return t;
}

TEST(StepCause, EveryCauseAndTheEdgesBetweenThem) {
  struct row {
    const char* name;
    transcript::late_step step;
    std::optional<std::string> cause;
  } rows[] = {
      {"threw, in time", {timeline(10.1, 20, 9.9), true, false}, "threw"},
      {"still running", {timeline(10.1, std::nullopt, std::nullopt), false, false}, "unfinished"},
      {"returned in time with no answer", {timeline(10.1, 49.999, 39.8), false, true},
       "undecided"},
      {"no answer, though it began late", {timeline(20, 30, 10), false, true}, "undecided"},
      {"no answer exactly at the deadline: not in time", {timeline(10.1, 50, 39.9), false, true},
       "overran"},
      {"exactly at the deadline, all on the CPU", {timeline(10.1, 50, 39.9), false, false},
       "overran"},
      {"CPU exactly 3/4 of the call", {timeline(10, 70, 45), false, false}, "overran"},
      {"CPU a microsecond under 3/4", {timeline(10, 70, 44.999), false, false}, "off_cpu"},
      {"asleep past the deadline", {timeline(10.1, 90.2, 0.05), false, false}, "off_cpu"},
      {"began exactly 2 ms after its worker", {timeline(12.001, 70, 57.999, 10.001), false, false},
       "overran"},
      {"began 2.001 ms after its worker", {timeline(12.002, 70, 57.998, 10.001), false, false},
       "began_late"},
      {"returned in time, stored after the look", {timeline(10.1, 49.99, 39.89), false, false},
       "off_cpu"},
      {"past the deadline with no CPU time to tell", {timeline(10.1, 60, std::nullopt), false,
                                                      false},
       std::nullopt},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::optional<const char*> cause = transcript::late_cause(r.step);
    EXPECT_EQ(cause ? std::optional<std::string>(*cause) : std::nullopt, r.cause);
  }
}

}  // namespace
