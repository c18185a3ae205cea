#include "agent/Mythread.h"

#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "agent/decision.h"
#include "agent/turn_loop.h"

std::shared_ptr<Mythread> Mythread::start(const record_data& primary_record,
                                          const pairs_data& pairs,
                                          const triples_data& triples) {
  std::shared_ptr<Mythread> worker(new Mythread());
  std::promise<void> running;
  std::future<void> started = running.get_future();
  try {
    std::thread(work, worker, std::move(running), primary_record, pairs, triples)
        .detach();
  } catch (const std::system_error&) {
    return worker;  // no thread: the deadline passes and the default goes out
  }
  started.wait();
  return worker;
}

void Mythread::work(std::shared_ptr<Mythread> self, std::promise<void> running,
                    record_data primary_record, pairs_data pairs,
                    triples_data triples) {
  running.set_value();
  self->decide(primary_record, pairs, std::move(triples));
}

void Mythread::decide(record_data primary_record, pairs_data pairs,
                      triples_data triples) {
  step_pair step = choose_step(primary_record, pairs, triples);
  std::lock_guard<std::mutex> hold(slot_lock);
  if (!timed_out) step_slot = step;
}
