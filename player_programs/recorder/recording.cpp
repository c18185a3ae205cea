#include "player_programs/recorder/recording.h"

#include <cstdio>

#include "agent/step_rules.h"
#include "lib/transcript/step_cause.h"
#include "link/wait_layer.h"

namespace recorder {
namespace {

// The agent's last line carries the machine's load at the match's end, as
// the first line carries it at its start.
transcript::line with_load(transcript::line close) {
  close["machine"] = transcript::machine_load();
  return close;
}

// What a note costs the queue: itself and the room its bytes take (a spare
// buffer may hold more room than bytes).
template <typename Note>
std::size_t cost(const Note& n) {
  return sizeof(Note) + n.bytes.capacity() + (n.decided_by ? sizeof(decision) : 0);
}

// What the worker told of its decision, as the step's account has it.
transcript::step_account told(const decision& d) {
  transcript::step_account a;
  a.decision_ms = transcript::three_decimals(d.ms);
  a.offers = d.offers;
  transcript::take_notes(a, d.notes);
  a.threw = d.threw;
  return a;
}

double as_ms(std::chrono::nanoseconds d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

recording::recording(std::string program, std::string path, recording_file& file,
                     transcript::line match, std::size_t queue_limit)
    : program_(std::move(program)), path_(std::move(path)), file_(file),
      match_(std::move(match)), queue_limit_(queue_limit), writer_([this] { write_all(); }) {}

void recording::finish() {
  {
    std::unique_lock<std::mutex> hold(lock_);
    finished_ = true;
    changed_.notify_all();
    if (!changed_.wait_for(hold, WRITER_GRACE, [this] { return written_; })) give_up_ = true;
  }
  writer_.join();
  report_losses();
}

// The agent never waits for the file: a note is queued or, once the queue
// is full, counted and let go, and so is every note after it, since a
// transcript with a hole in its byte streams could not be read as messages.
// The writer is woken as a worker begins, when the loop has nothing to do
// but wait for the deadline (or as the connection opens or closes, or by a
// queue past WAKE_BYTES): woken at the step's send, it would write while the
// next state arrives and its worker starts, and on a busy machine hold them
// up. Notes taken without a wake wait at most WRITER_LINGER.
void recording::take_note(note n) {
  bool wake = n.what == note::beginning || n.what == note::connected ||
              n.what == note::receive_ended || n.what == note::closed;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (stopped_ || finished_) return;
    if (dropped_.notes > 0 || queued_bytes_ + writing_bytes_ + cost(n) > queue_limit_) {
      if (dropped_.notes == 0) dropped_.from = n.at;
      ++dropped_.notes;
      dropped_.bytes += std::int64_t(n.bytes.size());
      return;
    }
    queued_bytes_ += cost(n);
    wake = wake || queued_bytes_ > WAKE_BYTES;
    notes_.push_back(std::move(n));
  }
  if (wake) changed_.notify_all();
}

std::string recording::spare_buffer() {
  std::lock_guard<std::mutex> hold(lock_);
  if (spare_.empty()) return {};
  std::string bytes = std::move(spare_.back());
  spare_.pop_back();
  spare_bytes_ -= bytes.capacity();
  return bytes;
}

void recording::give_back(std::string& bytes) {
  std::size_t room = bytes.capacity();
  if (room < SPARE_LEAST_BYTES || spare_bytes_ + room > SPARE_LIMIT_BYTES) return;
  spare_bytes_ += room;
  spare_.push_back(std::move(bytes));
}

// Each note carries the moment it was taken.
void recording::connected() { take_note(note{note::connected}); }

// A big state arrives in receives of up to 48 KiB, some fifty for 200 000
// triples. A fresh allocation for each, freed later by the writer, churned
// the heap the loop allocates from, so that the loop met fresh pages, and
// their faults, as the state came in and as it copied the state for its
// worker: with such states the recorder's steps went out 0.4 ms later than
// with buffers handed back by the writer, which are mapped already.
void recording::received(const char* data, int length) {
  note n{note::received};
  if (std::size_t(length) >= SPARE_LEAST_BYTES) n.bytes = spare_buffer();
  n.bytes.assign(data, std::size_t(length));
  take_note(std::move(n));
}

void recording::receive_ended(bool orderly) {
  note n{note::receive_ended};
  n.orderly = orderly;
  take_note(std::move(n));
}

void recording::sent(const char* data, int length) {
  note n{note::sent};
  n.bytes.assign(data, std::size_t(length));
  take_note(std::move(n));
}

void recording::closed() { take_note(note{note::closed}); }

void recording::beginning(std::int64_t index, time_point worker, time_point began) {
  note n{note::beginning, began};
  n.index = index;
  n.earlier = worker;
  take_note(std::move(n));
}

void recording::looked(std::int64_t index, time_point deadline, time_point at, bool late,
                       bool offered) {
  note n{note::looked, at};
  n.index = index;
  n.earlier = deadline;
  n.late = late;
  n.offered = offered;
  take_note(std::move(n));
}

void recording::decided(std::int64_t index, time_point began, time_point returned,
                        std::optional<std::chrono::nanoseconds> cpu,
                        const decision_report& report) {
  auto d = std::make_shared<decision>();
  d->ms = as_ms(returned - began);
  if (cpu) d->cpu_ms = as_ms(*cpu);
  d->offers = report.offers;
  if (report.notes) d->notes = *report.notes;
  if (report.threw) d->threw = report.threw;
  d->undecided = report.step && (*report.step)[0] == UNDECIDED[0];
  note n{note::decided, returned};
  n.index = index;
  n.decided_by = std::move(d);
  take_note(std::move(n));
}

// The writer takes all the notes that wait at once and gives their buffers
// back at once: two turns of the lock a wake, rather than two a note, which
// the loop, taking a note for each receive while a big state comes in,
// would meet taken.
void recording::write_all() {
  // The file can wait; the agent's steps cannot.
  wait_layer::request_background();
  write(match_);
  std::unique_lock<std::mutex> hold(lock_);
  while (true) {
    changed_.wait_for(hold, WRITER_LINGER, [this] { return finished_ || !notes_.empty(); });
    if (notes_.empty()) {
      if (finished_) break;  // and all is written
      continue;
    }
    std::deque<note> taken;
    taken.swap(notes_);
    writing_bytes_ = queued_bytes_;
    queued_bytes_ = 0;
    hold.unlock();
    std::vector<std::string> used;
    for (note& n : taken) {
      write_note(n);
      if (n.what == note::received) used.push_back(std::move(n.bytes));
    }
    hold.lock();
    writing_bytes_ = 0;
    for (std::string& bytes : used) give_back(bytes);
    hold.unlock();
    // What was not kept goes here, without the lock.
    taken.clear();
    used.clear();
    hold.lock();
  }
  hold.unlock();
  write_ending();
  hold.lock();
  written_ = true;
  changed_.notify_all();
}

double recording::ms(time_point at) const {
  return std::chrono::duration<double, std::milli>(at - zero_).count();
}

void recording::write_note(const note& n) {
  switch (n.what) {
    case note::connected:
      zero_ = n.at;
      from_server_.restart();
      from_agent_ = {};
      open_ = true;
      return;
    case note::received:
      for (const transcript::line& l : from_server_.take(n.bytes, ms(n.at))) {
        if (l["type"] == "state") times_[l["index"].get<std::int64_t>()].state_ms = l["ms"];
        write(l);
      }
      return;
    case note::receive_ended: {
      close_streams(n.at);
      transcript::line l = transcript::close_line(ms(n.at), transcript::FROM_SERVER);
      l["how"] = n.orderly ? "closed" : "failed";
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
      write(with_load(transcript::close_line(ms(n.at), transcript::FROM_AGENT)));
      open_ = false;
      return;
    case note::beginning: {
      transcript::step_times& t = times_[n.index];
      t.worker_ms = transcript::three_decimals(ms(n.earlier));
      t.began_ms = transcript::three_decimals(ms(n.at));
      return;
    }
    case note::looked: {
      answering_ = n.index;
      answers_[n.index] = {n.late, n.offered};
      transcript::step_times& t = times_[n.index];
      t.deadline_ms = transcript::three_decimals(ms(n.earlier));
      t.looked_ms = transcript::three_decimals(ms(n.at));
      return;
    }
    case note::decided: {
      transcript::step_times& t = times_[n.index];
      t.returned_ms = transcript::three_decimals(ms(n.at));
      if (n.decided_by->cpu_ms) t.cpu_ms = transcript::three_decimals(*n.decided_by->cpu_ms);
      return write_decision(n);
    }
  }
}

// A step line gets whether it was late, what went out (what choose_step
// returned, its latest offer, or the default), its timeline so far and,
// when the decision has ended, its own time, how many offers it made, its
// notes and what it threw, and a late step's cause. A step in time that
// choose_step returned always has them, since its worker reports before it
// stores the step; a late step's, or an offer's, follow in a line of their
// own when the worker returns.
void recording::write_step(transcript::line step) {
  std::int64_t index = answering_;
  answer a = answers_[index];
  answers_.erase(index);
  times_[index].sent_ms = step["ms"];
  auto d = decided_.find(index);
  bool known = d != decided_.end();
  // A late step's cause waits for its decision, if that is still to come.
  transcript::step_account account =
      account_of(index, known && a.late, {}, known ? d->second.get() : nullptr);
  account.late = a.late;
  account.sent = a.late ? transcript::SENT_DEFAULT
                        : a.offered ? transcript::SENT_OFFER : transcript::SENT_RETURN;
  transcript::put_account(step, account);
  if (known) decided_.erase(d);
  if (!known && (a.late || a.offered)) {
    awaiting_[index] = {a.late, times_[index]};
  } else {
    times_.erase(index);
  }
  write(step);
}

transcript::step_account recording::account_of(std::int64_t index, bool late,
                                               const transcript::step_times& written,
                                               const decision* d) {
  transcript::step_account account = d ? told(*d) : transcript::step_account{};
  const transcript::step_times& t = times_[index];
  for (const transcript::step_time_key& key : transcript::STEP_TIME_KEYS)
    if (t.*key.time && !(written.*key.time)) account.times.*key.time = t.*key.time;
  if (!late) return account;
  transcript::late_step step{t, d && d->threw, d && d->undecided};
  if (auto cause = transcript::late_cause(step)) account.cause = *cause;
  return account;
}

void recording::write_decision(const note& n) {
  auto a = awaiting_.find(n.index);
  if (a == awaiting_.end()) {
    decided_[n.index] = n.decided_by;
    return;
  }
  transcript::line l = transcript::decision_line(ms(n.at), n.index, n.decided_by->ms);
  transcript::put_account(
      l, account_of(n.index, a->second.late, a->second.written, n.decided_by.get()));
  write(l);
  awaiting_.erase(a);
  times_.erase(n.index);
}

// After a drop the recorder's streams stop at an arbitrary byte, which is no
// cut on the wire, and the late decisions may have been among what was let
// go: the dropped line alone ends the file then.
void recording::write_ending() {
  dropped gone;
  {
    std::lock_guard<std::mutex> hold(lock_);
    gone = dropped_;
  }
  if (gone.notes > 0) return write(transcript::dropped_line(ms(gone.from), gone.notes, gone.bytes));
  time_point now = std::chrono::steady_clock::now();
  for (const auto& [index, a] : awaiting_) {
    transcript::line l = transcript::decision_line(ms(now), index, std::nullopt);
    transcript::put_account(l, account_of(index, a.late, a.written, nullptr));
    write(l);
  }
  if (!open_) return;
  close_streams(now);
  transcript::line l = transcript::close_line(ms(now), transcript::FROM_AGENT);
  l["how"] = "at exit";
  write(with_load(std::move(l)));
}

void recording::close_streams(time_point at) {
  if (auto l = from_server_.cut(ms(at))) write(*l);
  if (auto l = from_agent_.cut(ms(at))) write(*l);
}

void recording::write(const transcript::line& l) {
  if (!file_.is_open()) {
    if (given_up_) ++not_written_;
    return;
  }
  // The line end goes onto the text itself: a copy of a big state's text
  // with its line end would write all of its megabytes again.
  std::string text = transcript::line_text(l);
  text += '\n';
  switch (file_.write(text, give_up_)) {
    case recording_file::outcome::written:
      return;
    case recording_file::outcome::given_up:
      given_up_ = true;
      ++not_written_;
      return;
    case recording_file::outcome::failed:
      break;
  }
  say_stopped(": " + file_.error());
  std::deque<note> unwritten;  // freed after the lock, which the agent's calls take
  std::lock_guard<std::mutex> hold(lock_);
  stopped_ = true;
  unwritten.swap(notes_);
  queued_bytes_ = 0;
}

void recording::say_stopped(const std::string& why) const {
  std::fprintf(stderr, "%s: recording to %s stopped%s\n", program_.c_str(), path_.c_str(),
               why.c_str());
}

void recording::report_losses() {
  if (dropped_.notes > 0)
    std::fprintf(stderr, "%s: recording to %s fell behind at %.3f ms: %lld notes not recorded\n",
                 program_.c_str(), path_.c_str(), ms(dropped_.from),
                 static_cast<long long>(dropped_.notes));
  if (given_up_) {
    say_stopped(" " + std::to_string(WRITER_GRACE.count() / 1000) + " s after the match: " +
                std::to_string(not_written_) + " lines not written");
  } else if (!file_.close()) {
    say_stopped(": " + file_.error());
  }
}

}  // namespace recorder
