#include "player_programs/pipe/framing.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "link/wire.h"

namespace pipe_framing {
namespace {

void put32(std::string& out, std::uint32_t v) {
  wire::value_bytes b = wire::encode(static_cast<std::int32_t>(v));
  out.append(b.data(), b.size());
}

void put64(std::string& out, std::uint64_t v) {
  put32(out, static_cast<std::uint32_t>(v));
  put32(out, static_cast<std::uint32_t>(v >> 32));
}

std::uint32_t get32(const char* p) { return static_cast<std::uint32_t>(wire::decode(p)); }

std::uint64_t get64(const char* p) { return get32(p) | (std::uint64_t(get32(p + 4)) << 32); }

// Values laid out as the server's wire has them; on a little-endian machine
// the whole run is one copy.
template <class T>
void put_values(std::string& out, const T& values) {
  static_assert(sizeof(T) % 4 == 0);
  if constexpr (std::endian::native == std::endian::little) {
    out.append(reinterpret_cast<const char*>(&values), sizeof(T));
  } else {
    const auto* v = reinterpret_cast<const std::int32_t*>(&values);
    for (std::size_t i = 0; i < sizeof(T) / 4; ++i) put32(out, static_cast<std::uint32_t>(v[i]));
  }
}

static_assert(STATE_FIELD_BYTES ==
              8 + 8 + 8 + 4 + sizeof(record_data) + sizeof(secondary_data) + sizeof(pairs_data) + 4);

std::string head(kind k, std::size_t body, std::string out = {}) {
  out.clear();
  out.reserve(HEAD_BYTES + body);
  put32(out, k);
  put32(out, static_cast<std::uint32_t>(body));
  return out;
}

// The fixed body length of each of a player's kinds, 0 for a length that
// varies; nothing for a kind the player does not send.
std::optional<std::size_t> fixed_body(std::uint32_t k) {
  switch (k) {
    case PLAYER_HELLO: return 20;
    case ANSWER:
    case OFFER: return 16;
    case NOTE_NUMBER:
    case NOTE_TEXT: return 0;
    default: return std::nullopt;
  }
}

std::string hex_word(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", v);
  return text;
}

}  // namespace

std::string hello() {
  std::string out = head(HELLO, MAGIC.size() + 4);
  out += MAGIC;
  put32(out, VERSION);
  return out;
}

std::string grids(const grid_a_data& a, const grid_b_data& b) {
  std::string out = head(GRIDS, sizeof a + sizeof b);
  put_values(out, a);
  put_values(out, b);
  return out;
}

std::string state_fields(std::int64_t request, const step_view& view, std::int64_t deadline_ns) {
  std::string out;
  out.reserve(STATE_FIELD_BYTES);
  put64(out, static_cast<std::uint64_t>(request));
  put64(out, static_cast<std::uint64_t>(view.index));
  put64(out, static_cast<std::uint64_t>(deadline_ns));
  put32(out, static_cast<std::uint32_t>(view.extra));
  put_values(out, view.primary_record);
  put_values(out, view.secondary_records);
  put_values(out, view.pairs);
  put32(out, static_cast<std::uint32_t>(view.triples.size()));
  return out;
}

std::string state(std::int64_t request, const step_view& view, std::int64_t deadline_ns,
                  std::string reuse) {
  std::size_t body = STATE_FIELD_BYTES + view.triples.size() * sizeof(triple_entry);
  std::string out = head(STATE, body, std::move(reuse));
  out += state_fields(request, view, deadline_ns);
  if constexpr (std::endian::native == std::endian::little) {
    out.append(reinterpret_cast<const char*>(view.triples.data()),
               view.triples.size() * sizeof(triple_entry));
  } else {
    for (const triple_entry& t : view.triples) put_values(out, t);
  }
  return out;
}

std::string state_in_file(std::int64_t request, int descriptor, std::uint32_t length,
                          std::uint64_t offset) {
  std::string out = head(STATE_IN_FILE, 24);
  put64(out, static_cast<std::uint64_t>(request));
  put32(out, static_cast<std::uint32_t>(descriptor));
  put32(out, length);
  put64(out, offset);
  return out;
}

std::optional<player_message> player_reader::refuse(std::string why) {
  broken_ = std::move(why);
  return std::nullopt;
}

std::optional<player_message> player_reader::next() {
  if (!broken_.empty() || pending() < HEAD_BYTES) return std::nullopt;
  const char* p = buffer_.data() + at_;
  std::uint32_t k = get32(p), length = get32(p + 4);
  std::optional<std::size_t> fixed = fixed_body(k);
  if (!fixed) return refuse("a message of unknown kind " + hex_word(k));
  if (length > MAX_PLAYER_BODY || (*fixed != 0 && length != *fixed))
    return refuse("a message of kind " + hex_word(k) + " with a body of " + std::to_string(length) +
                  " bytes");
  if (pending() < HEAD_BYTES + length) return std::nullopt;
  const char* b = p + HEAD_BYTES;
  std::optional<player_message> m;
  if (k == PLAYER_HELLO) {
    if (std::string_view(b, MAGIC.size()) != MAGIC) return refuse("a greeting without STEPPIPE");
    m = player_hello{get32(b + 8), static_cast<std::int64_t>(get64(b + 12))};
  } else if (k == ANSWER || k == OFFER) {
    m = answer{static_cast<std::int64_t>(get64(b)),
               {wire::decode(b + 8), wire::decode(b + 12)},
               k == OFFER};
  } else if (k == NOTE_NUMBER) {
    if (length < 17) return refuse("a number note of " + std::to_string(length) + " bytes");
    std::uint64_t bits = get64(b + 8);
    note n{static_cast<std::int64_t>(get64(b)), std::string(b + 16, length - 16),
           std::bit_cast<double>(bits), {}};
    m = std::move(n);
  } else {
    if (length < 12) return refuse("a text note of " + std::to_string(length) + " bytes");
    std::uint32_t name = get32(b + 8);
    if (name == 0 || name > length - 12)
      return refuse("a text note whose name of " + std::to_string(name) + " bytes does not fit");
    m = note{static_cast<std::int64_t>(get64(b)), std::string(b + 12, name), std::nullopt,
             std::string(b + 12 + name, length - 12 - name)};
  }
  at_ += HEAD_BYTES + length;
  // What was read goes once it is most of the buffer, so a long match's
  // bytes are not kept.
  if (at_ == buffer_.size() || (at_ > 4096 && at_ * 2 > buffer_.size())) {
    buffer_.erase(0, at_);
    at_ = 0;
  }
  return m;
}

std::string player_hello_bytes(std::uint32_t version, std::int64_t clock_ns) {
  std::string out = head(PLAYER_HELLO, 20);
  out += MAGIC;
  put32(out, version);
  put64(out, static_cast<std::uint64_t>(clock_ns));
  return out;
}

std::string answer_bytes(std::int64_t request, step_pair step, bool is_offer) {
  std::string out = head(is_offer ? OFFER : ANSWER, 16);
  put64(out, static_cast<std::uint64_t>(request));
  put32(out, static_cast<std::uint32_t>(step[0]));
  put32(out, static_cast<std::uint32_t>(step[1]));
  return out;
}

std::string note_bytes(std::int64_t request, std::string_view name, double value) {
  std::string out = head(NOTE_NUMBER, 16 + name.size());
  put64(out, static_cast<std::uint64_t>(request));
  put64(out, std::bit_cast<std::uint64_t>(value));
  out += name;
  return out;
}

std::string note_bytes(std::int64_t request, std::string_view name, std::string_view text) {
  std::string out = head(NOTE_TEXT, 12 + name.size() + text.size());
  put64(out, static_cast<std::uint64_t>(request));
  put32(out, static_cast<std::uint32_t>(name.size()));
  out += name;
  out += text;
  return out;
}

}  // namespace pipe_framing
