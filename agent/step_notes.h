// The notes a player attaches to one step (view.note): a few small named
// numbers, kept in place, with no allocation and no lock: only the step's
// own worker writes them, and it hands them over once choose_step has
// returned.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

inline constexpr std::size_t MAX_STEP_NOTES = 16;
inline constexpr std::size_t MAX_NOTE_NAME_BYTES = 64;

class step_notes {
 public:
  struct entry {
    std::array<char, MAX_NOTE_NAME_BYTES> name_bytes;
    std::size_t name_length;
    double value;

    std::string_view name() const { return {name_bytes.data(), name_length}; }
  };

  // Keeps the note, or gives a name noted before its new value; a note past
  // MAX_STEP_NOTES names, or with a name longer than MAX_NOTE_NAME_BYTES, is
  // only counted.
  void add(std::string_view name, double value) {
    entry* end = kept_.data() + count_;
    entry* same = std::find_if(kept_.data(), end, [&](const entry& e) { return e.name() == name; });
    if (same != end) {
      same->value = value;
    } else if (count_ < MAX_STEP_NOTES && name.size() <= MAX_NOTE_NAME_BYTES) {
      entry& e = kept_[count_++];
      std::copy(name.begin(), name.end(), e.name_bytes.begin());
      e.name_length = name.size();
      e.value = value;
    } else {
      ++dropped_;
    }
  }

  const entry* begin() const { return kept_.data(); }
  const entry* end() const { return kept_.data() + count_; }
  bool empty() const { return count_ == 0 && dropped_ == 0; }
  // The notes that were not kept.
  int dropped() const { return dropped_; }

 private:
  std::array<entry, MAX_STEP_NOTES> kept_;
  std::size_t count_ = 0;
  int dropped_ = 0;
};
