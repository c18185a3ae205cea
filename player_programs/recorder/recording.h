// A match recorded as the agent plays it: the wire tap and the step watch
// only take note, with the time, on whichever thread they are called; a
// writer thread of the recording's own turns the notes into transcript lines
// and writes them, so the file never holds up a step.
//
// Nothing the writer waits for holds back what it knows: a late step's line
// goes out as its bytes are sent, with its timeline so far, and its
// decision's times and its cause follow in a line of its own when the
// worker finishes. The notes waiting for the writer are
// bounded: past QUEUE_LIMIT_BYTES the recording takes no more notes, counts
// what it lets go and ends with a line that says so, and the agent goes on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "agent/step_watch.h"
#include "lib/transcript/read.h"
#include "link/wire_tap.h"
#include "player_programs/recorder/recording_file.h"
#include "player_programs/recorder/wire_streams.h"

namespace recorder {

// The notes, with the bytes they hold, that may wait for the writer.
inline constexpr std::size_t QUEUE_LIMIT_BYTES = std::size_t(64) << 20;
// The notes that may wait for the writer before it is woken for them: more
// than a state of a million triples brings, so that the writer does not
// take the lock and the memory's bandwidth from the loop while such a state
// comes in, and well short of the queue's limit.
inline constexpr std::size_t WAKE_BYTES = std::size_t(16) << 20;
// How long a note taken without waking the writer may wait for it.
inline constexpr std::chrono::milliseconds WRITER_LINGER{10};
// The buffers of received bytes that the writer, done with them, keeps for
// the agent's next receives of at least SPARE_LEAST_BYTES: up to about what
// a state of a million triples takes.
inline constexpr std::size_t SPARE_LIMIT_BYTES = std::size_t(16) << 20;
inline constexpr std::size_t SPARE_LEAST_BYTES = 4096;
// How long the writer may still take, once the run is over, to write what
// it was given.
inline constexpr std::chrono::milliseconds WRITER_GRACE{2000};

// What a worker told of its decision.
struct decision {
  double ms = 0;
  std::optional<double> cpu_ms{};  // the worker's CPU time inside choose_step
  int offers = 0;
  step_notes notes{};
  std::optional<std::string> threw{};
  bool undecided = false;  // it returned a step whose first value marks no answer
};

class recording final : public wire_tap, public step_watch {
 public:
  // Writes `match` and then the match as it goes to `file`, already open;
  // `program` and `path` name the recorder and the file in the lines it
  // prints to standard error; at most `queue_limit` bytes of notes wait for
  // the file. Never destroyed: a late worker may report at any time.
  recording(std::string program, std::string path, recording_file& file,
            transcript::line match, std::size_t queue_limit = QUEUE_LIMIT_BYTES);

  // Ends the recording once the run is over: the writer gets WRITER_GRACE to
  // write what is noted, then is given up on; a late step whose worker has
  // not finished gets an unfinished decision line. Says on standard error
  // what did not reach the file.
  void finish();

  void connected() override;
  void received(const char* data, int length) override;
  void receive_ended(bool orderly) override;
  void sent(const char* data, int length) override;
  void closed() override;
  void beginning(std::int64_t index, time_point worker, time_point began) override;
  void decided(std::int64_t index, time_point began, time_point returned,
               std::optional<std::chrono::nanoseconds> cpu, const decision_report& report) override;
  void looked(std::int64_t index, time_point deadline, time_point at, bool late,
              bool offered) override;

 private:
  struct note {
    enum kind { connected, received, receive_ended, sent, closed, beginning, looked, decided } what;
    // When it happened; beginning: when choose_step began; looked: when the
    // loop looked; decided: when choose_step returned.
    time_point at = std::chrono::steady_clock::now();
    std::string bytes{};        // received, sent
    std::int64_t index = 0;     // beginning, looked, decided
    time_point earlier{};       // beginning: when the worker began; looked: the deadline
    bool orderly = false;       // receive_ended: the server closed its end
    bool late = false;          // looked: the default went out
    bool offered = false;       // looked: the step went out as an offer
    // decided: what the worker told of its decision; held apart, so that
    // the other notes stay small in the queue
    std::shared_ptr<const decision> decided_by{};
  };
  // What the recording let go once the queue was full.
  struct dropped {
    std::int64_t notes = 0, bytes = 0;
    time_point from{};
  };

  void take_note(note n);
  // A buffer the writer gave back, or a new one.
  std::string spare_buffer();
  // Keeps a received note's buffer for a later one (lock_ held).
  void give_back(std::string& bytes);
  void write_all();  // the writer thread
  void write_note(const note& n);
  void write_step(transcript::line step);
  void write_decision(const note& n);
  // The account of step `index` so far: what its worker told, when `d`
  // has it, the times that `written` lacks, and a late step's cause.
  transcript::step_account account_of(std::int64_t index, bool late,
                                      const transcript::step_times& written, const decision* d);
  void write_ending();
  void write(const transcript::line& l);
  void close_streams(time_point at);
  double ms(time_point at) const;
  void report_losses();
  // "PROGRAM: recording to PATH stopped" and `why`, on standard error.
  void say_stopped(const std::string& why) const;

  std::string program_, path_;
  recording_file& file_;
  transcript::line match_;
  std::size_t queue_limit_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<note> notes_;       // guarded by lock_
  std::size_t queued_bytes_ = 0;  // guarded by lock_: what notes_ holds
  std::size_t writing_bytes_ = 0;  // guarded by lock_: what the writer took of it
  dropped dropped_;              // guarded by lock_
  // Buffers the writer is done with, and the bytes of room they hold.
  std::vector<std::string> spare_;  // guarded by lock_
  std::size_t spare_bytes_ = 0;     // guarded by lock_
  bool finished_ = false;        // guarded by lock_
  bool stopped_ = false;         // guarded by lock_: the file failed
  bool written_ = false;         // guarded by lock_: the writer is done
  std::atomic<bool> give_up_{false};

  // The writer thread's own.
  time_point zero_{};
  server_stream from_server_;
  agent_stream from_agent_;
  std::int64_t answering_ = 0;  // the state whose step goes out next
  // How the loop answered each state whose step is not written yet.
  struct answer {
    bool late = false, offered = false;
  };
  std::map<std::int64_t, answer> answers_;
  // Decisions whose step is not written yet.
  std::map<std::int64_t, std::shared_ptr<const decision>> decided_;
  // The times of each step whose lines are not all written, to the microsecond.
  std::map<std::int64_t, transcript::step_times> times_;
  // A step written before its worker returned: the times its line had.
  struct awaiting {
    bool late = false;
    transcript::step_times written;
  };
  std::map<std::int64_t, awaiting> awaiting_;
  bool open_ = false;
  bool given_up_ = false;          // the file took nothing after the match's end
  std::int64_t not_written_ = 0;  // lines since then, the one cut short included

  std::thread writer_;  // last, so that it starts with everything above made
};

}  // namespace recorder
