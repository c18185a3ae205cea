/*
 * Queues what happens on the wire as timed notes, and has one writer thread take them in order and
 * turn them into transcript lines. Decisions go another way: they wait in a map by index until the
 * writer reaches the step they belong to. Both are shared under lock_, and changed_ wakes the
 * writer for either. A looked note has to come before the sent bytes of its step, because it sets
 * the index and the answer that the step's line is given. finish() lets the writer drain the queue
 * and then joins it.
 */
#include "tools/recorder/recording.h"

#include <cstdio>

namespace recorder {

// The writer starts here and writes the match line at once, so the file must already be open.
recording::recording(std::string program, std::string path, transcript::line_writer& file,
                     transcript::line match)
    : program_(std::move(program)), path_(std::move(path)), file_(file),
      match_(std::move(match)), writer_([this] { write_all(); }) {}

void recording::finish() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    finished_ = true;
  }
  // Notified and joined without the lock, which the writer needs to drain the queue. This also
  // ends a wait in decision_of. Call it once, as a thread cannot be joined twice.
  changed_.notify_all();
  writer_.join();
}

void recording::take_note(note n) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Refusing notes after the finish means the queue can only shrink, so the join comes to an
    // end.
    if (stopped_ || finished_) return;
    notes_.push_back(std::move(n));
  }
  changed_.notify_all();
}

// Each note carries the moment it was taken.
void recording::connected() { take_note(note{note::connected}); }

void recording::received(const char* data, int length) {
  note n{note::received};
  // Copied, because the writer reads the bytes later, when the caller's buffer may hold something
  // else.
  n.bytes.assign(data, std::size_t(length));
  take_note(std::move(n));
}

void recording::receive_ended(bool orderly) {
  note n{note::receive_ended};
  n.flag = orderly;
  take_note(std::move(n));
}

void recording::sent(const char* data, int length) {
  note n{note::sent};
  n.bytes.assign(data, std::size_t(length));
  take_note(std::move(n));
}

void recording::closed() { take_note(note{note::closed}); }

void recording::looked(std::int64_t index, bool late, bool offered) {
  note n{note::looked};
  n.index = index;
  n.flag = late;
  n.offered = offered;
  take_note(std::move(n));
}

void recording::decided(std::int64_t index, time_point began, time_point returned,
                        const step_account& account) {
  // A start and return 12,500 microseconds apart give 12.5. The notes are copied through the
  // pointer, which must not be null.
  decision d{std::chrono::duration<double, std::milli>(returned - began).count(),
             account.offers, *account.notes, std::nullopt};
  if (account.threw) d.threw = account.threw;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // A second report for the same index replaces the first.
    decisions_.insert_or_assign(index, std::move(d));
  }
  changed_.notify_all();
}

void recording::write_all() {
  write(match_);
  std::unique_lock<std::mutex> hold(lock_);
  while (true) {
    // decided() wakes this wait too, with nothing queued; the condition then sends it back to
    // sleep.
    changed_.wait(hold, [this] { return finished_ || !notes_.empty(); });
    if (notes_.empty()) break;  // finished, and all is written
    note n = std::move(notes_.front());
    notes_.pop_front();
    // Released while writing, so that the threads taking notes don't wait for the file, and
    // because decision_of and a failed write lock it again, which would deadlock here.
    hold.unlock();
    write_note(n);
    hold.lock();
  }
  hold.unlock();
  // Still open means that no closed note came, so the recording supplies the closing line itself.
  if (open_) {
    close_streams(std::chrono::steady_clock::now());
    transcript::line l = transcript::close_line(ms(std::chrono::steady_clock::now()),
                                                transcript::FROM_AGENT);
    l["how"] = "at exit";
    write(l);
  }
}

double recording::ms(time_point at) const {
  return std::chrono::duration<double, std::milli>(at - zero_).count();
}

void recording::write_note(const note& n) {
  switch (n.what) {
    case note::connected:
      // Later times count from here: a note taken 250 ms after this one is written as 250. Fresh
      // streams keep half a message of an earlier connection out of this one.
      zero_ = n.at;
      from_server_ = {};
      from_agent_ = {};
      open_ = true;
      return;
    case note::received:
      for (const transcript::line& l : from_server_.take(n.bytes, ms(n.at))) write(l);
      return;
    case note::receive_ended: {
      // Cut before the close line, so that what was left unfinished stands ahead of it. open_
      // stays true, since the agent's own close is still to come.
      close_streams(n.at);
      transcript::line l = transcript::close_line(ms(n.at), transcript::FROM_SERVER);
      l["how"] = n.flag ? "closed" : "failed";
      write(l);
      return;
    }
    case note::sent:
      for (const transcript::line& l : from_agent_.take(n.bytes, ms(n.at), answering_)) {
        if (l["type"] == "step") {
          write_step(l);
        } else {
          write(l);
        }
      }
      return;
    case note::closed:
      close_streams(n.at);
      write(transcript::close_line(ms(n.at), transcript::FROM_AGENT));
      open_ = false;
      return;
    case note::looked:
      answering_ = n.index;
      answers_[n.index] = {n.flag, n.offered};
      return;
  }
}

// A step line gets the decision's own time, whether it was late, and what
// went out: what choose_step returned, its latest offer, or the default;
// then how many offers it made, its notes, and what it threw, if it did. For a step whose worker was
// still running at the deadline, the writer waits for it until the
// recording ends.
void recording::write_step(transcript::line step) {
  std::int64_t index = answering_;
  // With no looked note for this index, this makes an answer with both flags false, and the step
  // reads as a "return" in time.
  answer a = answers_[index];
  answers_.erase(index);
  // May block. Meanwhile later notes queue up behind this step, which keeps the file in order.
  std::optional<decision> d = decision_of(index);
  if (d) step["decision_ms"] = transcript::three_decimals(d->ms);
  step["late"] = a.late;
  // Lateness wins: late gives "default" even when an offer was made.
  step["sent"] = a.late ? "default" : a.offered ? "offer" : "return";
  if (d) {
    step["offers"] = d->offers;
    transcript::put_notes(step, d->notes);
    if (d->threw) {
      step["cause"] = "threw";
      step["message"] = transcript::as_utf8(*d->threw);
    }
  }
  write(step);
}

std::optional<recording::decision> recording::decision_of(std::int64_t index) {
  std::unique_lock<std::mutex> hold(lock_);
  // A decision already in the map is returned at once, even after the finish; without one, the
  // finish ends the wait and the step goes without its time.
  changed_.wait(hold, [&] { return finished_ || decisions_.count(index) > 0; });
  auto at = decisions_.find(index);
  if (at == decisions_.end()) return std::nullopt;
  decision d = std::move(at->second);
  // Taken out once used, so the map doesn't grow with the match.
  decisions_.erase(at);
  return d;
}

void recording::close_streams(time_point at) {
  if (auto l = from_server_.cut(ms(at))) write(*l);
  if (auto l = from_agent_.cut(ms(at))) write(*l);
}

void recording::write(const transcript::line& l) {
  if (!file_.is_open()) return;
  if (file_.write(l)) return;
  std::fprintf(stderr, "%s: recording to %s stopped: %s\n", program_.c_str(), path_.c_str(),
               file_.error().c_str());
  // Callers must not hold lock_ here. Setting stopped_ and clearing the queue together leaves no
  // note behind, and take_note refuses new ones, while the agent plays on.
  std::lock_guard<std::mutex> hold(lock_);
  stopped_ = true;
  notes_.clear();
}

}  // namespace recorder
