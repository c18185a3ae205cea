#include "link/stream_reader.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <stdexcept>

namespace {

constexpr int GRID_A_VALUES = GRID_A_ROWS * GRID_A_COLUMNS;
constexpr int RECORD_END = RECORD_VALUES;
constexpr int SECONDARY_END = RECORD_END + SECONDARY_ROWS * RECORD_VALUES;
constexpr int PAIRS_END = SECONDARY_END + PAIR_ROWS * PAIR_VALUES;
// The entries decoded at a time on their way into a state's list: 3 KiB,
// which stay in the cache between the two copies.
constexpr std::size_t TRIPLES_PER_BLOCK = 256;

template <std::size_t ROWS, std::size_t COLUMNS>
std::int32_t& cell(std::array<std::array<std::int32_t, COLUMNS>, ROWS>& rows, int i) {
  return rows[std::size_t(i) / COLUMNS][std::size_t(i) % COLUMNS];
}

// The values of a matrix from its `i`th to the end of that row.
template <std::size_t ROWS, std::size_t COLUMNS>
std::span<std::int32_t> rest_of_row(std::array<std::array<std::int32_t, COLUMNS>, ROWS>& rows,
                                    int i) {
  return std::span<std::int32_t>(rows[std::size_t(i) / COLUMNS]).subspan(std::size_t(i) % COLUMNS);
}

}  // namespace

void stream_reader::begin(grids_message& grids) {
  *this = stream_reader{};
  grids_ = &grids;
  status_ = &grids.status;
  extra_ = &grids.extra;
  start(part::header, HEADER_BYTES);
}

void stream_reader::begin(state_message& state) {
  *this = stream_reader{};
  state_ = &state;
  status_ = &state.status;
  extra_ = &state.extra;
  start(part::header, HEADER_BYTES);
}

void stream_reader::start(part p, std::int32_t bytes) {
  part_ = p;
  part_bytes_ = bytes;
  part_taken_ = 0;
  value_ = 0;
}

void stream_reader::finish(outcome how) {
  result_ = how;
  start(part::over, 0);
}

stream_reader::outcome stream_reader::feed(std::span<const char> bytes) {
  bytes = bytes.first(std::min(bytes.size(), std::size_t(wanted())));
  while (!bytes.empty()) {
    if (split_bytes_ == 0) {
      std::size_t taken = place_run(bytes);
      bytes = bytes.subspan(taken);
      if (taken > 0) continue;
    }
    std::int32_t value;
    if (split_bytes_ == 0 && bytes.size() >= std::size_t(wire::VALUE_BYTES)) {
      value = wire::decode(bytes.data());
      bytes = bytes.subspan(wire::VALUE_BYTES);
      part_taken_ += wire::VALUE_BYTES;
    } else {
      split_[std::size_t(split_bytes_++)] = bytes.front();
      bytes = bytes.subspan(1);
      ++part_taken_;
      if (split_bytes_ < wire::VALUE_BYTES) continue;
      split_bytes_ = 0;
      value = wire::decode(split_.data());
    }
    place(value);
  }
  return result_;
}

// Whole values that arrived together and go to one run of the message (the
// rest of a row, or whole triples) are placed at once, at the speed of a
// copy; a value that is the only one of its run, or that came split, or a
// header's, goes on its own through place().
std::size_t stream_reader::place_run(std::span<const char> bytes) {
  if (part_ == part::triples) return place_triples(bytes);
  if (part_ != part::body) return 0;
  std::span<std::int32_t> run = body_run();
  run = run.first(std::min(run.size(), bytes.size() / wire::VALUE_BYTES));
  if (run.empty()) return 0;
  wire::decode_run(bytes.data(), run);
  value_ += std::int32_t(run.size());
  part_taken_ += std::int32_t(run.size_bytes());
  if (part_taken_ == part_bytes_) body_done();
  return run.size_bytes();
}

// Where the body's next value goes, to the end of its row; the count is a
// run of its own, placed as one value.
std::span<std::int32_t> stream_reader::body_run() {
  int i = value_;
  if (grids_) {
    if (i < GRID_A_VALUES) return rest_of_row(grids_->grid_a, i);
    return rest_of_row(grids_->grid_b, i - GRID_A_VALUES);
  }
  if (i < RECORD_END) return std::span<std::int32_t>(state_->primary_record).subspan(std::size_t(i));
  if (i < SECONDARY_END) return rest_of_row(state_->secondary_records, i - RECORD_END);
  if (i < PAIRS_END) return rest_of_row(state_->pairs, i - SECONDARY_END);
  return {};
}

// Whole entries that arrived are added together, so memory still grows with
// the bytes taken. They are decoded into a small block of entries and added
// from it, a copy each way in the cache: growing the list by their number
// first, as resize does, filled each entry with zeros before it was written,
// one entry at a time, which cost a big state more than both copies. Entries
// that cannot be added at once go value by value instead, and the first that
// does not fit ends the message as before.
std::size_t stream_reader::place_triples(std::span<const char> bytes) {
  if (value_ % TRIPLE_VALUES != 0) return 0;  // an entry begun in an earlier piece
  std::size_t entries = bytes.size() / std::size_t(TRIPLE_BYTES);
  triples_data& triples = state_->triples;
  std::array<triple_entry, TRIPLES_PER_BLOCK> block;
  std::size_t placed = 0;
  while (placed < entries) {
    std::span<triple_entry> run = std::span(block).first(std::min(block.size(), entries - placed));
    wire::decode_rows(bytes.data() + placed * std::size_t(TRIPLE_BYTES), run);
    try {
      triples.insert(triples.end(), run.begin(), run.end());
    } catch (const std::bad_alloc&) {
      break;
    } catch (const std::length_error&) {
      break;
    }
    placed += run.size();
  }
  if (placed == 0) return 0;
  value_ += std::int32_t(placed) * TRIPLE_VALUES;
  part_taken_ += std::int32_t(placed) * TRIPLE_BYTES;
  if (part_taken_ == part_bytes_) next_triples();
  return placed * std::size_t(TRIPLE_BYTES);
}

void stream_reader::place(std::int32_t value) {
  switch (part_) {
    case part::header: return place_header(value);
    case part::body: return place_body(value);
    case part::triples: return place_triple(value);
    case part::over: return;
  }
}

void stream_reader::place_header(std::int32_t value) {
  if (value_++ == 0) {
    *status_ = value;
    return;
  }
  *extra_ = value;
  if (*status_ == 0) return finish(outcome::ended);
  start(part::body, grids_ ? GRID_BODY_BYTES : STATE_BODY_FIXED_BYTES);
}

void stream_reader::place_body(std::int32_t value) {
  int i = value_++;
  if (grids_) {
    if (i < GRID_A_VALUES)
      cell(grids_->grid_a, i) = value;
    else
      cell(grids_->grid_b, i - GRID_A_VALUES) = value;
  } else if (i < RECORD_END) {
    state_->primary_record[std::size_t(i)] = value;
  } else if (i < SECONDARY_END) {
    cell(state_->secondary_records, i - RECORD_END) = value;
  } else if (i < PAIRS_END) {
    cell(state_->pairs, i - SECONDARY_END) = value;
  } else {
    count_ = value;
  }
  if (part_taken_ == part_bytes_) body_done();
}

// The count is the server's word: a negative one is a broken stream, and a
// large one is trusted only as far as entries actually arrive, so memory
// grows with the bytes taken, never with the count alone.
void stream_reader::body_done() {
  if (grids_) return finish(outcome::whole);
  if (count_ < 0) return finish(outcome::bad_count);
  state_->triples.clear();
  triples_left_ = count_;
  next_triples();
}

void stream_reader::next_triples() {
  if (triples_left_ == 0) return finish(outcome::whole);
  std::int32_t entries = std::min(triples_left_, TRIPLES_PER_PART);
  triples_left_ -= entries;
  start(part::triples, entries * TRIPLE_BYTES);
}

// An entry is added with its first value, zeros after it until the rest
// arrive. Entries that the memory cannot hold end the message as a cut
// would: a server that backs a count near 2^31 sends 24 GiB, and a 32-bit
// process runs out of address space long before the last of them.
void stream_reader::place_triple(std::int32_t value) {
  int i = value_++ % TRIPLE_VALUES;
  if (i == 0) {
    try {
      state_->triples.emplace_back();
    } catch (const std::bad_alloc&) {
      return finish(outcome::no_memory);
    } catch (const std::length_error&) {  // beyond the vector's max_size
      return finish(outcome::no_memory);
    }
  }
  state_->triples.back()[std::size_t(i)] = value;
  if (part_taken_ == part_bytes_) next_triples();
}
