#include "programs/match-compare/run_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "lib/transcript/lines.h"
#include "lib/transcript/safe_text.h"
#include "lib/transcript/stream.h"
#include "programs/match-compare/replay_json.h"

namespace compare {
namespace {

const char* known_cause(const std::optional<std::string>& cause) {
  if (!cause) return nullptr;
  for (const char* known : transcript::STEP_CAUSES)
    if (*cause == known) return known;
  return nullptr;
}

// A recording's step as the comparison sees it.
state_run from_step(const transcript::step_record& s) {
  state_run r;
  r.index = s.index;
  r.step = s.step;
  r.late = s.late.value_or(false);
  take_player_part(s, r);
  r.decision_ms = s.decision_ms;
  r.cause = known_cause(s.cause);
  r.timeline = s.times;
  r.headroom_ms = transcript::headroom_ms(s.times);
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
// when the state's line carries one; a late step takes in its decision line.
std::variant<run, unreadable> read_recording(const std::string& path) {
  run out;
  out.file = path;
  transcript::stream in(path);
  in.records_only();
  std::vector<std::optional<std::uint64_t>> digests;  // by state index
  std::vector<std::uint32_t> triples;                 // by state index
  std::vector<transcript::step_record> awaiting;      // late steps, their decision to come
  std::vector<std::size_t> awaiting_at;               // where each is in out.states
  bool every_digest = true;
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
      digests.resize(std::size_t(e.state.index) + 1);
      digests[std::size_t(e.state.index)] = e.state.digest;
      triples.resize(digests.size());
      triples[std::size_t(e.state.index)] = std::uint32_t(e.state.triples.size());
    } else if (e.kind == transcript::line_kind::step) {
      // A step that went out before its worker returned (late, or an
      // offer) has its decision's time in a line of its own, later.
      if (!e.step.decision_ms) {
        awaiting.push_back(e.step);
        awaiting_at.push_back(out.states.size());
      }
      out.states.push_back(from_step(e.step));
      if (std::size_t(e.step.index) < digests.size()) {
        out.states.back().digest = digests[std::size_t(e.step.index)];
        out.states.back().triples = triples[std::size_t(e.step.index)];
      }
    } else if (e.kind == transcript::line_kind::decision) {
      auto at = std::lower_bound(awaiting.begin(), awaiting.end(), e.step.index,
                                 [](const transcript::step_record& s, int i) { return s.index < i; });
      if (at == awaiting.end() || at->index != e.step.index) continue;  // the reader let it by
      transcript::take_decision(awaiting, e.step);
      state_run& r = out.states[awaiting_at[std::size_t(at - awaiting.begin())]];
      std::optional<std::uint64_t> digest = r.digest;
      std::optional<std::uint32_t> count = r.triples;
      r = from_step(*at);
      r.digest = digest;
      r.triples = count;
    }
  }
  if (in.error()) return unreadable{transcript::describe(*in.error())};
  if (in.cut()) out.cut = transcript::describe(*in.cut());
  sort_by_index(out.states);
  out.digests = every_digest && !out.states.empty() &&
                std::all_of(out.states.begin(), out.states.end(),
                            [](const state_run& s) { return s.digest.has_value(); });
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

void take_player_part(const transcript::step_account& a, state_run& r) {
  if (a.sent) r.sent = *a.sent;  // one of SENT_WORDS: the reader checked it
  if (r.late && r.sent.empty()) r.sent = transcript::SENT_DEFAULT;
  r.offers = a.offers;
  if (!a.notes.is_object()) return;
  for (const auto& [name, value] : a.notes.items()) {
    if (value.is_number())
      r.notes.set(safe_text(name), value.get<double>());
    else if (value.is_string())
      r.texts.set(safe_text(name), safe_text(value.get<std::string>()));
  }
}

std::string safe_text(std::string_view text) { return transcript::printable(text); }

std::variant<run, unreadable> read_run(const std::string& path) {
  std::ifstream probe(path, std::ios::binary);
  if (!probe) return unreadable{path + ": cannot read: " + std::strerror(errno)};
  probe.close();
  return looks_like_replay(path) ? read_replay_json(path) : read_recording(path);
}

}  // namespace compare
