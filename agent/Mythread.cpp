#include "agent/Mythread.h"

#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "agent/step_watch.h"
#include "agent/turn_loop.h"

namespace {

Mythread::time_point deadline_from_now() {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(STEP_DEADLINE_MS);
}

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
  std::promise<time_point> running;
  std::future<time_point> started = running.get_future();
  try {
    std::thread(work, worker, std::move(running), primary_record, pairs, triples,
                context)
        .detach();
  } catch (const std::system_error&) {
    // No thread: the deadline passes and the default goes out.
    return {worker, deadline_from_now()};
  }
  return {worker, started.get()};
}

void Mythread::work(std::shared_ptr<Mythread> self, std::promise<time_point> running,
                    record_data primary_record, pairs_data pairs, triples_data triples,
                    step_context context) {
  time_point deadline = deadline_from_now();
  running.set_value(deadline);
  self->decide(primary_record, pairs, triples, context, deadline);
}

bool Mythread::store(step_pair step, bool is_return) {
  std::lock_guard<std::mutex> hold(slot_lock);
  if (timed_out) return false;
  step_slot = step;
  returned = is_return;
  return true;
}

void Mythread::decide(const record_data& primary_record, const pairs_data& pairs,
                      const triples_data& triples, const step_context& context,
                      time_point deadline) {
  step_watch* watch = active_step_watch;
  offer_box offers(*this);
  step_notes notes;  // kept only for a watch: the plain agent keeps none
  const step_view view{context.grids->grid_a,     context.grids->grid_b,
                       context.extra,             primary_record,
                       context.secondary_records, pairs,
                       triples,                   context.index,
                       deadline,                  &offers,
                       watch ? &notes : nullptr};
  time_point began = watch ? std::chrono::steady_clock::now() : time_point{};
  step_pair step = choose_step(view);
  if (watch)
    watch->decided(context.index, began, std::chrono::steady_clock::now(),
                   {offers.made, &notes});
  store(step, true);
}
