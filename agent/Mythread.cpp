#include "agent/Mythread.h"

#include <cstdio>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "agent/player_call.h"
#include "agent/step_watch.h"
#include "agent/turn_loop.h"
#include "link/wait_layer.h"

namespace {

using clock = std::chrono::steady_clock;

Mythread::time_point deadline_from(Mythread::time_point start) {
  return start + std::chrono::milliseconds(STEP_DEADLINE_MS);
}

// Standard output is the agent's own; a player's trouble is told apart.
void report_throw(std::int64_t index, const std::string& what) {
  std::fprintf(stderr, "choose_step threw on state %lld: %s\n", static_cast<long long>(index),
               what.c_str());
}

// choose_step with a watch: the worker's start and the call's times go to
// it, each one clock read on this thread, and so does what the call did.
player_outcome watched_call(step_watch& watch, const step_view& view, Mythread::time_point start,
                            const int& offers_made, const step_notes& notes) {
  Mythread::time_point began = clock::now();
  watch.beginning(view.index, start, began);
  auto cpu_before = wait_layer::thread_cpu_time();
  player_outcome outcome = call_player(view);
  auto cpu_after = wait_layer::thread_cpu_time();
  Mythread::time_point returned = clock::now();
  std::optional<std::chrono::nanoseconds> cpu;
  if (cpu_before && cpu_after) cpu = *cpu_after - *cpu_before;
  watch.decided(view.index, began, returned, cpu,
                {offers_made, &notes, outcome.step ? nullptr : outcome.threw.c_str(),
                 outcome.step});
  return outcome;
}

// The starter keeps to its own core while it starts a worker, so that the
// worker inherits that core and runs there as soon as the starter sleeps
// in the hand-off, with no wait for another core to be found and woken.
struct on_this_core {
  wait_layer::core_set cores = wait_layer::keep_to_this_core();
  on_this_core() = default;
  on_this_core(const on_this_core&) = delete;
  on_this_core& operator=(const on_this_core&) = delete;
  ~on_this_core() { wait_layer::restore_cores(cores); }
};

}  // namespace

// Each offer goes where the answer goes, under the same lock and the same
// test of timed_out: an offer is an answer given early.
class Mythread::offer_box final : public step_offers {
 public:
  explicit offer_box(Mythread& worker) : worker_(worker) {}

  void offer(step_pair step) override {
    ++made;
    worker_.store(step, false);
  }

  int made = 0;

 private:
  Mythread& worker_;
};

Mythread::launch Mythread::start(const record_data& primary_record,
                                 const pairs_data& pairs, const triples_data& triples,
                                 const step_context& context) {
  std::shared_ptr<Mythread> worker(new Mythread());
  try {
    on_this_core here;
    std::thread(work, worker, here.cores, primary_record, pairs, triples, context).detach();
  } catch (const std::system_error&) {
    // No thread: the deadline passes and the default goes out.
    return {worker, deadline_from(clock::now())};
  } catch (const std::bad_alloc&) {
    // No room for the worker's copy of the state: as without a thread.
    return {worker, deadline_from(clock::now())};
  }
  return {worker, worker->await_start()};
}

// The starter's wait is off the step's path: the deadline is fixed once the
// worker has taken it, whenever the starter wakes to read it. What the wait
// must not do is keep a core busy, since a new thread is often put on the
// starter's own core and runs only once the starter gives way; so it sleeps.
// A mutex and a condition variable, which every platform's library has
// built on its own primitives for long, and not std::atomic's wait: in the
// MinGW build that one sometimes never woke the starter.
Mythread::time_point Mythread::await_start() {
  std::unique_lock<std::mutex> hold(start_lock_);
  started_.wait(hold, [this] { return running_; });
  return deadline_;
}

void Mythread::work(std::shared_ptr<Mythread> self, wait_layer::core_set cores,
                    record_data primary_record, pairs_data pairs, triples_data triples,
                    step_context context) {
  // The object outlives the hand-off: this thread holds it.
  time_point start = clock::now();
  time_point deadline = deadline_from(start);
  {
    std::lock_guard<std::mutex> hold(self->start_lock_);
    self->deadline_ = deadline;
    self->running_ = true;
  }
  self->started_.notify_one();
  // Started on the starter's core; from here on it may run on any of them.
  wait_layer::restore_cores(cores);
  self->decide(primary_record, pairs, triples, context, start, deadline);
}

void Mythread::store(step_pair step, bool is_return) {
  std::lock_guard<std::mutex> hold(slot_lock);
  if (timed_out) return;
  step_slot = step;
  returned = is_return;
}

void Mythread::decide(const record_data& primary_record, const pairs_data& pairs,
                      const triples_data& triples, const step_context& context,
                      time_point start, time_point deadline) {
  step_watch* watch = active_step_watch;
  offer_box offers(*this);
  step_notes notes;  // kept only for a watch: the plain agent keeps none
  const step_view view{context.grids->grid_a,     context.grids->grid_b,
                       context.extra,             primary_record,
                       context.secondary_records, pairs,
                       triples,                   context.index,
                       deadline,                  &offers,
                       watch ? &notes : nullptr};
  player_outcome outcome = watch ? watched_call(*watch, view, start, offers.made, notes)
                                 : call_player(view);
  if (!outcome.step) report_throw(context.index, outcome.threw);
  // A player that threw answers nothing: the deadline finds its last offer,
  // or none, as it would for a player still at work.
  if (outcome.step) store(*outcome.step, true);
}
