// The notes a player attaches to one step (view.note): a few small named
// numbers and texts, kept in place, with no allocation and no lock: only
// the step's own worker writes them, and it hands them over once
// choose_step has returned.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

inline constexpr std::size_t MAX_STEP_NOTES = 16;
inline constexpr std::size_t MAX_NOTE_NAME_BYTES = 64;
// The bytes of text one step's notes may hold together; what goes past is
// cut off and counted.
inline constexpr std::size_t MAX_STEP_TEXT_BYTES = 200;

class step_notes {
 public:
  struct entry {
    std::array<char, MAX_NOTE_NAME_BYTES> name_bytes;
    std::size_t name_length;
    double value;
    bool is_text;
    std::size_t text_at, text_length;  // in the notes' text bytes, when is_text

    std::string_view name() const { return {name_bytes.data(), name_length}; }
  };

  // Keeps the note, or gives a name noted before its new value; a note past
  // MAX_STEP_NOTES names, or with a name longer than MAX_NOTE_NAME_BYTES, is
  // only counted.
  void add(std::string_view name, double value) {
    if (entry* e = place(name)) {
      e->value = value;
      e->is_text = false;
    }
  }

  // The same with a text; the step's texts hold MAX_STEP_TEXT_BYTES
  // together, and a text that does not fit is cut at the last whole UTF-8
  // character that does, its cut bytes counted.
  void add(std::string_view name, std::string_view text) {
    entry* e = place(name);
    if (!e) return;
    std::size_t kept = std::min(text.size(), MAX_STEP_TEXT_BYTES - text_used_);
    while (kept > 0 && kept < text.size() && (static_cast<unsigned char>(text[kept]) & 0xc0) == 0x80)
      --kept;  // inside a character: cut before it
    std::copy(text.begin(), text.begin() + std::ptrdiff_t(kept), text_.begin() + std::ptrdiff_t(text_used_));
    e->is_text = true;
    e->text_at = text_used_;
    e->text_length = kept;
    text_used_ += kept;
    text_cut_ += text.size() - kept;
  }

  const entry* begin() const { return kept_.data(); }
  const entry* end() const { return kept_.data() + count_; }
  bool empty() const { return count_ == 0 && dropped_ == 0; }
  // The notes that were not kept.
  int dropped() const { return dropped_; }
  // The bytes of text cut off at MAX_STEP_TEXT_BYTES.
  std::size_t text_cut() const { return text_cut_; }
  std::string_view text(const entry& e) const { return {text_.data() + e.text_at, e.text_length}; }

 private:
  // The entry for `name`, new or noted before (its text, if any, given
  // back); null when the note is only counted.
  entry* place(std::string_view name) {
    entry* end = kept_.data() + count_;
    entry* same = std::find_if(kept_.data(), end, [&](const entry& e) { return e.name() == name; });
    if (same != end) {
      release_text(*same);
      return same;
    }
    if (count_ == MAX_STEP_NOTES || name.size() > MAX_NOTE_NAME_BYTES) {
      ++dropped_;
      return nullptr;
    }
    entry& e = kept_[count_++];
    std::copy(name.begin(), name.end(), e.name_bytes.begin());
    e.name_length = name.size();
    e.is_text = false;
    return &e;
  }

  // A text replaced gives its bytes back: the texts after it move down.
  void release_text(entry& e) {
    if (!e.is_text) return;
    std::copy(text_.begin() + std::ptrdiff_t(e.text_at + e.text_length),
              text_.begin() + std::ptrdiff_t(text_used_), text_.begin() + std::ptrdiff_t(e.text_at));
    for (entry* other = kept_.data(); other != kept_.data() + count_; ++other)
      if (other->is_text && other->text_at > e.text_at) other->text_at -= e.text_length;
    text_used_ -= e.text_length;
    e.is_text = false;
  }

  std::array<entry, MAX_STEP_NOTES> kept_;
  std::size_t count_ = 0;
  int dropped_ = 0;
  std::array<char, MAX_STEP_TEXT_BYTES> text_;
  std::size_t text_used_ = 0;
  std::size_t text_cut_ = 0;
};
