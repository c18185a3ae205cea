#include "programs/sparring/match.h"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "agent/step_rules.h"
#include "lib/equipment/loopback.h"
#include "lib/transcript/lines.h"
#include "link/connection.h"
#include "link/wire.h"
#include "programs/sparring/agent_socket.h"
#include "programs/sparring/content.h"
#include "programs/sparring/toy_objective.h"

namespace sparring {
namespace {

using clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int PORT = equipment::AGENT_PORT;
constexpr int FAULT_STATE = 3;  // faults inside the states strike here, or at the end
constexpr std::size_t TRICKLE_PIECE = 7;
constexpr auto TRICKLE_PAUSE = 1ms;

std::chrono::milliseconds in_ms(double seconds) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::duration<double>(seconds));
}

// A step value is one of `choices` values, counting from 0.
bool within(std::int32_t value, std::int32_t choices) { return value >= 0 && value < choices; }

std::string range(std::int32_t choices) { return "0.." + std::to_string(choices - 1); }

class match {
 public:
  match(const options& o, transcript_file& log)
      : o_(o), log_(log), make_(o.seed), progress_(o.steps), patience_(in_ms(o.step_timeout_s)) {}

  match_summary play() {
    if (!connect()) return summary_;
    if (o_.toy_objective) summary_.toy_score = 0;  // a match that answered nothing scores 0
    if (take_greeting() && send_grids()) play_states();
    progress_.clear();
    return summary_;
  }

 private:
  bool connect() {
    if (o_.mode == fault::late_listen) std::this_thread::sleep_for(
        std::chrono::milliseconds(o_.listen_delay_ms));
    if (!socket_.listen_loopback(PORT) || !socket_.accept_agent(in_ms(o_.accept_timeout_s))) {
      if (errno == ETIMEDOUT)
        summary_.no_agent = true;
      else
        summary_.setup_error = "cannot listen on 127.0.0.1:" + std::to_string(PORT) + ": " +
                               std::strerror(errno);
      return false;
    }
    log_.start_clock();
    return true;
  }

  void violation(std::string what) { summary_.violations.push_back(std::move(what)); }

  // Reads one value the agent owes; false (with the reason recorded) when it
  // did not come whole.
  bool expect_value(const char* what, std::int32_t wanted) {
    std::string bytes = read_due(wire::VALUE_BYTES, what);
    if (bytes.size() < wire::VALUE_BYTES) return false;
    std::int32_t got = wire::decode(bytes.data());
    log_.agent_value(what, got);
    if (got != wanted) {
      wire::value_bytes expected = wire::encode(wanted);
      violation(std::string("the ") + what + " was " + transcript::hex(bytes, " ") + ", not " +
                transcript::hex({expected.data(), expected.size()}, " "));
      return false;
    }
    return true;
  }

  // n bytes the agent owes now, or what came before it closed or went quiet.
  std::string read_due(std::size_t n, const std::string& what) {
    bool closed = false;
    std::string bytes = socket_.read(n, patience_, closed);
    if (bytes.size() == n) return bytes;
    if (!bytes.empty()) log_.agent_bytes("short", bytes);
    if (closed) {
      log_.agent_closed();
      summary_.agent_ending = "closed the connection when the " + what + " was due";
      violation("closed the connection instead of sending the " + what +
                (bytes.empty() ? "" : " (after " + std::to_string(bytes.size()) + " bytes)"));
    } else {
      summary_.went_quiet = true;
      summary_.agent_ending = "went quiet when the " + what + " was due";
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%g", o_.step_timeout_s);
      violation("sent " + std::to_string(bytes.size()) + " of " + std::to_string(n) +
                " bytes of the " + what + " within " + seconds + " s");
    }
    return bytes;
  }

  bool take_greeting() { return expect_value("greeting", HELLO_VALUE); }

  bool send_grids() {
    grids_message g = make_.grids();
    grids_ = g;
    if (o_.mode == fault::grids_end) {
      g.status = 0;
      send_and_log(g, encode(g));
      watch_after("sent grids with status 0");
      return false;
    }
    std::string bytes = encode(g);
    if (o_.mode == fault::grids_cut) {
      send_and_log(g, bytes.substr(0, bytes.size() / 2));
      cut("closed the connection inside the grids");
      return false;
    }
    send_and_log(g, bytes);
    if (!expect_value("acknowledgement", GRID_ACK_VALUE)) return false;
    return quiet_until_first_state();
  }

  bool quiet_until_first_state() {
    bool closed = false;
    std::string extra = socket_.read(1, 20ms, closed);
    if (extra.empty()) return true;
    extra += socket_.read_pending();
    log_.agent_bytes("before the first state", extra);
    violation("sent " + std::to_string(extra.size()) +
              " bytes between the acknowledgement and the first state");
    return false;
  }

  void play_states() {
    fault_at_ = std::min(FAULT_STATE, o_.steps);  // a short match has it last
    for (int i = 0; i < o_.steps; ++i) {
      if (i == fault_at_ && fault_in_states()) return;
      if (!play_state(i)) return;
    }
    if (fault_at_ == o_.steps && fault_in_states()) return;
    log_.end(0);
    socket_.send(encode_header(0, 0));
    watch_after("ended the exchange");
  }

  // Plays the fault of a fault mode that strikes inside the states; true
  // when it did (the match is then over).
  bool fault_in_states() {
    state_message s = make_.state(o_.min_count, o_.max_count);
    switch (o_.mode) {
      case fault::state_cut: {
        std::string bytes = encode(s);
        send_fault_state(fault_at_, s, bytes.substr(0, bytes.size() / 2),
                         std::int32_t(s.triples.size()));
        cut("closed the connection inside a state");
        return true;
      }
      case fault::negative_count:
        send_fault_state(fault_at_, s, encode(s, -1), -1);
        watch_after("sent a state whose count is -1");
        return true;
      case fault::huge_count: {
        s.triples.resize(2);
        send_fault_state(fault_at_, s, encode(s, 2147483647), 2147483647);
        cut("sent a count of 2147483647 with two entries and closed");
        return true;
      }
      case fault::close_unread: {
        state_message next = make_.state(o_.min_count, o_.max_count);
        send_fault_state(fault_at_, s, encode(s), std::int32_t(s.triples.size()));
        send_fault_state(fault_at_ + 1, next, encode(next), std::int32_t(next.triples.size()));
        socket_.close_all();
        log_.server_closed("without reading");
        summary_.agent_ending = "cannot be heard: the server closed without reading";
        return true;
      }
      default:
        return false;
    }
  }

  // Sends state i and checks the one step that must answer it. The latency
  // counts from the moment the state's last bytes went to the system.
  bool play_state(int i) {
    state_message s = make_.state(o_.min_count, o_.max_count);
    std::string bytes = encode(s);
    clock::time_point sent = o_.mode == fault::trickle ? send_trickling(bytes) : send(bytes);
    log_.state(i, s, std::int32_t(s.triples.size()), bytes.size(), sent);
    ++summary_.states_sent;
    std::string step_bytes = read_due(STEP_BYTES, "step for state " + std::to_string(i));
    clock::time_point arrived = clock::now();
    if (step_bytes.size() < std::size_t(STEP_BYTES)) return false;
    step_pair step{wire::decode(step_bytes.data()),
                   wire::decode(step_bytes.data() + wire::VALUE_BYTES)};
    std::chrono::duration<double, std::milli> latency = arrived - sent;
    log_.agent_step(i, step, arrived, latency.count());
    record_step(i, s, step, latency.count());
    std::string more = socket_.read_pending();
    if (more.empty()) return true;
    log_.agent_bytes("after a step", more);
    violation("sent " + std::to_string(more.size()) + " bytes more than one step for state " +
              std::to_string(i));
    return false;
  }

  void record_step(int i, const state_message& s, step_pair step, double latency_ms) {
    ++summary_.steps_answered;
    if (o_.toy_objective) *summary_.toy_score += toy_step_worth(grids_, s, step);
    if (step == TIMEOUT_STEP) ++summary_.default_steps;
    double over_ms = latency_ms - STEP_DEADLINE_MS;
    summary_.overshoot_ms.push_back(over_ms);
    std::string at = "state " + std::to_string(i) + ": ";
    if (over_ms < 0) {
      char early[64];
      std::snprintf(early, sizeof early, "answered %.3f ms early, before its %d ms were up",
                    -over_ms, STEP_DEADLINE_MS);
      violation(at + early);
    }
    if (!within(step[0], FIRST_CHOICES))
      violation(at + "step[0] is " + std::to_string(step[0]) + ", not in " + range(FIRST_CHOICES));
    if (!within(step[1], SECOND_CHOICES))
      violation(at + "step[1] is " + std::to_string(step[1]) + ", not in " + range(SECOND_CHOICES));
    else if (o_.stock_rule && step[1] != 0 && s.primary_record[2] <= 0)
      violation(at + "step[1] is " + std::to_string(step[1]) + " though primary_record[2] is " +
                std::to_string(s.primary_record[2]));
    progress_.update(summary_);
  }

  void send_and_log(const grids_message& g, const std::string& bytes) {
    socket_.send(bytes);
    log_.grids(g, bytes.size());
  }

  // The moment the last bytes go to the system, taken just before the call:
  // the agent cannot have them sooner, so however long this process is kept
  // from running after the call, a step never looks earlier than it was.
  clock::time_point send(const std::string& bytes) {
    clock::time_point handed = clock::now();
    socket_.send(bytes);
    return handed;
  }

  clock::time_point send_trickling(const std::string& bytes) {
    clock::time_point handed{};
    for (std::size_t at = 0; at < bytes.size(); at += TRICKLE_PIECE) {
      if (at) std::this_thread::sleep_for(TRICKLE_PAUSE);
      handed = send(bytes.substr(at, TRICKLE_PIECE));
    }
    return handed;
  }

  // A state of a fault mode: it owes no step the server will read.
  void send_fault_state(int i, const state_message& s, const std::string& bytes,
                        std::int32_t count) {
    clock::time_point sent = send(bytes);
    log_.state(i, s, count, bytes.size(), sent);
    ++summary_.fault_states;
  }

  // Stops sending, so the agent sees the stream end where it is, then hears
  // out what the agent does about it.
  void cut(const char* what) {
    socket_.shut_sending();
    log_.server_closed("inside a message");
    watch_after(what);
  }

  // After a message that owes no answer, the agent must send nothing more;
  // ideally it closes.
  void watch_after(const std::string& what) {
    bool closed = false;
    std::string bytes = socket_.read(std::string::npos, patience_, closed);
    if (!bytes.empty()) {
      log_.agent_bytes("owed nothing", bytes);
      violation("sent " + std::to_string(bytes.size()) + " bytes after the server " + what);
      summary_.agent_ending = "kept answering after the server " + what;
    } else if (closed) {
      log_.agent_closed();
      summary_.agent_ending = "closed the connection after the server " + what;
    } else {
      summary_.agent_ending = "went quiet with the connection open after the server " + what;
    }
  }

  const options& o_;
  transcript_file& log_;
  content_maker make_;
  progress_line progress_;
  std::chrono::milliseconds patience_;
  agent_socket socket_;
  match_summary summary_;
  int fault_at_ = 0;  // the index of the state a fault strikes in
  grids_message grids_{};  // as sent, for the toy objective
};

}  // namespace

match_summary play_match(const options& o, transcript_file& log) { return match(o, log).play(); }

}  // namespace sparring
