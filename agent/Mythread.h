// The decision worker: one per step, each on a detached thread of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "agent/decision.h"
#include "link/layouts.h"
#include "link/wait_layer.h"

// What a step's decision gets besides primary_record, pairs and triples.
struct step_context {
  // Shared read-only by every step of the run; a worker holds its own
  // reference, so the grids outlive the loop for as long as it runs.
  std::shared_ptr<const grids_message> grids = std::make_shared<const grids_message>();
  std::int32_t extra = 0;
  secondary_data secondary_records{};
  std::int64_t index = 0;
};

class Mythread {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  struct launch {
    std::shared_ptr<Mythread> worker;
    time_point deadline;  // the worker's own: STEP_DEADLINE_MS after it started
  };

  // Starts a worker on copies of the step's inputs and returns once its
  // thread is running and holds them, with the deadline the worker took as
  // it started; the decision itself is not waited for. The worker and the
  // caller share the object, so a worker that outlives its step keeps it
  // alive by itself. If the system refuses a new thread, the object comes
  // back without a worker and its step simply runs late.
  static launch start(const record_data& primary_record, const pairs_data& pairs,
                      const triples_data& triples, const step_context& context);

  // Set by the turn loop at the deadline, whether or not an answer was
  // there: from then on step_slot belongs to a later step, and this worker
  // stores nothing, neither an offer nor its answer. Guarded by slot_lock.
  bool timed_out = false;
  // Whether step_slot holds what choose_step returned rather than an offer.
  // Guarded by slot_lock.
  bool returned = false;

 private:
  class offer_box;  // where the player's view.offer() calls go

  Mythread() = default;

  // The thread's entry: takes its deadline and reports it, which tells the
  // starter that the thread runs and holds its inputs, then decides.
  static void work(std::shared_ptr<Mythread> self, wait_layer::core_set cores,
                   record_data primary_record, pairs_data pairs, triples_data triples,
                   step_context context);

  // The starter's side of the hand-off: returns the worker's deadline once
  // the worker has reported it.
  time_point await_start();

  // Stores `step` in step_slot unless the deadline has passed.
  void store(step_pair step, bool is_return);

  // The worker's body: chooses a step and, unless timed out, stores it in
  // step_slot; a watch, when there is one, hears when the worker started
  // and how the call went.
  void decide(const record_data& primary_record, const pairs_data& pairs,
              const triples_data& triples, const step_context& context, time_point start,
              time_point deadline);

  // The start-up hand-off: the worker writes its deadline and raises
  // `running_` under `start_lock_`, and wakes the starter.
  std::mutex start_lock_;
  std::condition_variable started_;
  bool running_ = false;
  time_point deadline_{};
};
