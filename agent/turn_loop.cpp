#include "agent/turn_loop.h"

#include "agent/Mythread.h"
#include "agent/step_watch.h"
#include "link/connection.h"
#include "link/diagnostics.h"
#include "link/wait_layer.h"

step_pair step_slot = UNDECIDED;
std::mutex& slot_lock = *new std::mutex;  // deliberately never destroyed
step_watch* active_step_watch = nullptr;

int run_agent(const socket_library& runtime) {
  if (!runtime.started()) return 1;
  // Asked once, before any worker starts, so that every worker inherits it.
  wait_layer::request_prompt_wakeups();
  return run_client();
}

int run_client() {
  auto grids = std::make_shared<grids_message>();
  if (!receive_grids(*grids)) return 0;

  // From here on the grids are only read, by every step's worker.
  step_context context;
  context.grids = std::move(grids);
  state_message state;
  while (receive_state(state) == STATE_CONTINUE) {
    context.extra = state.extra;
    context.secondary_records = state.secondary_records;
    send_step(decide_in_time(state.primary_record, state.pairs, state.triples, context));
    ++context.index;
  }
  return 0;
}

step_pair decide_in_time(const record_data& primary_record, const pairs_data& pairs,
                         const triples_data& triples, const step_context& context) {
  {
    std::lock_guard<std::mutex> hold(slot_lock);
    step_slot = UNDECIDED;
  }
  Mythread::launch started = Mythread::start(primary_record, pairs, triples, context);
  // The deadline counts from a worker that is already running, on a clock
  // that no change of the calendar time can move; the worker knows the same
  // time point, and it is always waited out in full.
  wait_layer::wait_until(started.deadline);
  // A watch is told when the loop looked; the plain agent reads no clock.
  step_watch* watch = active_step_watch;
  Mythread::time_point looked_at = watch ? wait_layer::clock::now() : Mythread::time_point{};

  bool late = false, offered = false;
  step_pair step{};
  {
    std::lock_guard<std::mutex> hold(slot_lock);
    if (step_slot[0] == UNDECIDED[0]) {
      late = true;
      step_slot = TIMEOUT_STEP;
    } else {
      offered = !started.worker->returned;
    }
    // Even a worker that has answered may still offer or return, and
    // step_slot is the next step's once this one is sent.
    started.worker->timed_out = true;
    step = step_slot;
  }
  if (watch) watch->looked(context.index, started.deadline, looked_at, late, offered);
  if (late) print_line("timeout");
  return step;
}
