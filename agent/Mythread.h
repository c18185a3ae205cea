// The decision worker: one per step, each on a detached thread of its own.
#pragma once

#include <future>
#include <memory>

#include "link/messages.h"

class Mythread {
 public:
  // Starts a worker on copies of the step's inputs and returns once its
  // thread is running and holds them; the decision itself is not waited for.
  // The worker and the caller share the object, so a worker that outlives
  // its step keeps it alive by itself. If the system refuses a new thread,
  // the object comes back without a worker and its step simply runs late.
  static std::shared_ptr<Mythread> start(const record_data& primary_record,
                                         const pairs_data& pairs,
                                         const triples_data& triples);

  // Set by the turn loop when the deadline passed first; from then on this
  // worker stores nothing. Guarded by slot_lock.
  bool timed_out = false;

 private:
  Mythread() = default;

  // The thread's entry: reports that it runs and holds its inputs, then
  // decides. The promise is the thread's own, so the starter may return the
  // moment the value is set.
  static void work(std::shared_ptr<Mythread> self, std::promise<void> running,
                   record_data primary_record, pairs_data pairs,
                   triples_data triples);

  // The worker's body: chooses a step and, unless timed out, stores it in
  // step_slot.
  void decide(record_data primary_record, pairs_data pairs, triples_data triples);
};
