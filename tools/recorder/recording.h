// A match recorded as the agent plays it: the wire tap and the step watch
// only take note, with the time, on whichever thread they are called; a
// writer thread of the recording's own turns the notes into transcript lines
// and writes them, so the file never holds up a step.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "agent/step_watch.h"
#include "link/wire_tap.h"
#include "tools/recorder/wire_streams.h"

namespace recorder {

class recording final : public wire_tap, public step_watch {
 public:
  // Writes `match` and then the match as it goes to `file`, already open;
  // `program` names the recorder in the one line it prints should the file
  // fill up. Never destroyed: a late worker may report at any time.
  recording(std::string program, std::string path, transcript::line_writer& file,
            transcript::line match);

  // Ends the recording once the run is over: what is noted is written, and
  // a step whose late worker never finished goes without its time.
  void finish();

  void connected() override;
  void received(const char* data, int length) override;
  void receive_ended(bool orderly) override;
  void sent(const char* data, int length) override;
  void closed() override;
  void decided(std::int64_t index, time_point began, time_point returned,
               const step_account& account) override;
  void looked(std::int64_t index, bool late, bool offered) override;

 private:
  struct note {
    enum kind { connected, received, receive_ended, sent, closed, looked } what;
    time_point at = std::chrono::steady_clock::now();
    std::string bytes{};      // received, sent
    std::int64_t index = 0;  // looked
    bool flag = false;       // receive_ended: orderly; looked: late
    bool offered = false;    // looked
  };

  // What a worker told of its decision.
  struct decision {
    double ms;
    int offers;
    step_notes notes;
    std::optional<std::string> threw;
  };

  // How the loop answered a state.
  struct answer {
    bool late, offered;
  };

  void take_note(note n);
  void write_all();  // the writer thread
  void write_note(const note& n);
  void write_step(transcript::line step);
  std::optional<decision> decision_of(std::int64_t index);  // waits for a late worker
  void write(const transcript::line& l);
  void close_streams(time_point at);
  double ms(time_point at) const;

  std::string program_, path_;
  transcript::line_writer& file_;
  transcript::line match_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<note> notes_;                   // guarded by lock_
  std::map<std::int64_t, decision> decisions_;  // guarded by lock_
  bool finished_ = false;                    // guarded by lock_
  bool stopped_ = false;                     // guarded by lock_: the file failed

  // The writer thread's own.
  time_point zero_{};
  server_stream from_server_;
  agent_stream from_agent_;
  std::int64_t answering_ = 0;  // the state whose step goes out next
  std::map<std::int64_t, answer> answers_;
  bool open_ = false;

  std::thread writer_;  // last, so that it starts with everything above made
};

}  // namespace recorder
