#include "lib/match_compare/run_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "lib/match_compare/replay_json.h"
#include "lib/text/safe_text.h"
#include "lib/transcript/lines.h"
#include "lib/transcript/stream.h"

namespace compare {
namespace {

// A recording's step as the comparison sees it, its aside in `aside`.
state_run from_step(const transcript::step_record& s, state_aside& aside) {
  state_run r;
  r.index = s.index;
  r.set_step(s.step);
  r.set_late(s.late.value_or(false));
  take_player_part(s, r, aside);
  r.set_decision_ms(s.decision_ms);
  if (s.cause) r.set_cause(s.cause->c_str());
  aside.timeline = s.times;
  r.set_headroom_ms(transcript::headroom_ms(s.times));
  return r;
}

std::string about_recording(const nlohmann::json& header) {
  auto player = header.find("player");
  if (player != header.end() && player->is_string())
    return "player " + safe_text(player->get<std::string>());
  auto seed = header.find("seed");
  return seed != header.end() ? "seed " + seed->dump() : "";
}

// A line's "machine" object, when it is one as the recorder writes it.
std::optional<machine_load> load_of(const nlohmann::json& line) {
  auto at = line.find("machine");
  if (at == line.end() || !at->is_object()) return std::nullopt;
  auto load = at->find("load"), cores = at->find("cores");
  if (load == at->end() || !load->is_array() || load->empty() || !(*load)[0].is_number() ||
      cores == at->end() || !cores->is_number_unsigned())
    return std::nullopt;
  double one = (*load)[0].get<double>();
  std::uint64_t n = cores->get<std::uint64_t>();
  if (!(one >= 0 && one < 1e6) || n == 0 || n > 1000000) return std::nullopt;
  return machine_load{one, unsigned(n)};
}

// A recording, or any transcript: its steps, each with its state's digest
// and triple count from the state's line, which comes just before its step
// (the reader refuses a step of any other state); a late step takes in its
// decision line.
std::variant<run, unreadable> read_recording(const std::string& path, reading wanted) {
  run out;
  out.file = path;
  transcript::stream in(path);
  in.records_only();
  struct {
    int index = -1;
    std::optional<std::uint64_t> digest;
    std::uint32_t triples = 0;
  } last_state;
  std::vector<transcript::step_record> awaiting;      // late steps, their decision to come
  std::vector<std::size_t> awaiting_at;               // where each is in out.states
  bool every_digest = true;
  auto aside_failed = [&] {
    return unreadable{path + ": cannot put states aside: " + out.aside_error()};
  };
  for (transcript::entry e; in.next(e);) {
    if (e.kind == transcript::line_kind::header) {
      out.kind = e.line["source"] == "recorder" ? "recording" : "transcript";
      out.about = about_recording(e.line);
      out.load_at_start = load_of(e.line);
    } else if (e.kind == transcript::line_kind::other && e.line.value("type", "") == "close" &&
               e.line.value("from", "") == "agent") {
      out.load_at_end = load_of(e.line);
    } else if (e.kind == transcript::line_kind::state) {
      every_digest = every_digest && e.state.digest;
      last_state = {e.state.index, e.state.digest, std::uint32_t(e.state.triples.size())};
    } else if (e.kind == transcript::line_kind::step) {
      // A step that went out before its worker returned (late, or an
      // offer) has its decision's time in a line of its own, later.
      if (!e.step.decision_ms) {
        awaiting.push_back(e.step);
        awaiting_at.push_back(out.states.size());
      }
      state_aside aside;
      out.states.push_back(from_step(e.step, aside));
      if (!wanted.timelines) aside.timeline = {};
      state_run& r = out.states.back();
      if (e.step.index == last_state.index) {
        r.set_digest(last_state.digest);
        r.set_triples(last_state.triples);
      }
      if (!out.put_aside(r, aside)) return aside_failed();
    } else if (e.kind == transcript::line_kind::decision) {
      auto at = std::lower_bound(awaiting.begin(), awaiting.end(), e.step.index,
                                 [](const transcript::step_record& s, int i) { return s.index < i; });
      if (at == awaiting.end() || at->index != e.step.index) continue;  // the reader let it by
      transcript::take_decision(awaiting, e.step);
      state_run& r = out.states[awaiting_at[std::size_t(at - awaiting.begin())]];
      state_aside aside;
      state_run decided = from_step(*at, aside);
      if (!wanted.timelines) aside.timeline = {};
      decided.set_digest(r.digest());
      decided.set_triples(r.triples());
      r = decided;
      if (!out.put_aside(r, aside)) return aside_failed();
    }
  }
  if (in.error()) return unreadable{transcript::describe(*in.error())};
  if (in.cut()) out.cut = transcript::describe(*in.cut());
  sort_by_index(out.states);
  out.digests = every_digest && !out.states.empty() &&
                std::all_of(out.states.begin(), out.states.end(),
                            [](const state_run& s) { return s.digest().has_value(); });
  return out;
}

// The first byte that is not white space: '{' and a recording's first line
// both start so, and a replay's --json is one object that starts with
// "transcript"; both are told apart by their first key.
bool looks_like_replay(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[32] = {};
  in.read(head, sizeof head - 1);
  return std::strstr(head, "{\"transcript\"") == head;
}

}  // namespace

void sort_by_index(std::deque<state_run>& states) {
  auto by_index = [](const state_run& a, const state_run& b) { return a.index < b.index; };
  if (!std::is_sorted(states.begin(), states.end(), by_index))
    std::stable_sort(states.begin(), states.end(), by_index);
}

void take_player_part(const transcript::step_account& a, state_run& r, state_aside& aside) {
  if (a.sent) r.set_sent(*a.sent);  // one of SENT_WORDS: the reader checked it
  if (r.late() && !*r.sent()) r.set_sent(transcript::SENT_DEFAULT);
  r.set_offers(a.offers);
  if (!a.notes.is_object()) return;
  for (const auto& [name, value] : a.notes.items()) {
    if (value.is_number())
      aside.notes.set(safe_text(name), value.get<double>());
    else if (value.is_string())
      aside.texts.set(safe_text(name), safe_text(value.get<std::string>()));
  }
}

std::string safe_text(std::string_view text) { return text::printable(text); }

std::variant<run, unreadable> read_run(const std::string& path, reading wanted) {
  std::ifstream probe(path, std::ios::binary);
  if (!probe) return unreadable{path + ": cannot read: " + std::strerror(errno)};
  probe.close();
  return looks_like_replay(path) ? read_replay_json(path) : read_recording(path, wanted);
}

}  // namespace compare
