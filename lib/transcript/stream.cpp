#include "lib/transcript/stream.h"

#include <cerrno>
#include <cstring>

#include "lib/transcript/line_checks.h"
#include "lib/transcript/lines.h"
#include "lib/transcript/quick_lines.h"

namespace transcript {
namespace {

using nlohmann::json;

// No line of the format nests deeper than three (a line, its triples, a
// triple); a few levels more leave room for fields to come. Deeper input is
// refused while it is parsed, before it is built: a value nested thousands
// deep would overflow the stack of whatever copied, compared or wrote it.
constexpr int MAX_NESTING = 8;

// A file is read this much at a time.
constexpr std::size_t READ_BYTES = std::size_t(1) << 20;

std::string too_long() {
  return "longer than the " + std::to_string(MAX_LINE_BYTES >> 20) + " MiB a line may hold";
}

struct too_deep {};
// The text ends inside its JSON, with no line end: the writer stopped there.
struct cut_inside {};

// The line as JSON; throws invalid, or cut_inside when the parser ran past
// the last byte of a line that no line end closed. With `taken`, the line's
// triples are taken out of it into `taken` as they are parsed.
json parse_line(std::string_view text, bool ended, taken_triples* taken) {
  auto guard = [taken](int depth, json::parse_event_t event, json& parsed) {
    if (depth >= MAX_NESTING &&
        (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start))
      throw too_deep{};
    return !taken || taken->take(depth, event, parsed);
  };
  try {
    return json::parse(text.begin(), text.end(), guard, true);
  } catch (const too_deep&) {
    throw invalid{"nested deeper than " + std::to_string(MAX_NESTING) + " levels"};
  } catch (const json::parse_error& e) {
    if (!ended && e.byte > text.size()) throw cut_inside{};
  } catch (const json::exception&) {
    // a number beyond any double: not JSON this reader can take
  }
  throw invalid{text.empty() ? "an empty line" : "not JSON"};
}

}  // namespace

stream::stream(const std::string& path)
    : name_(path), checker_(std::make_unique<line_checker>()) {
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) fail(0, std::string("cannot read: ") + std::strerror(errno));
}

stream::stream(std::string_view text, std::string name)
    : name_(std::move(name)), text_(text), checker_(std::make_unique<line_checker>()) {}

stream::~stream() {
  if (file_) std::fclose(file_);
}

void stream::records_only() {
  lean_ = true;
  records_only_ = true;
  if (!quick_) quick_ = std::make_unique<quick_lines>();
}

bool stream::fail(int line, std::string what) {
  error_ = read_error{name_, line, std::move(what)};
  done_ = true;
  return false;
}

bool stream::next_line(std::string_view& text, bool& ended) {
  if (file_) return next_file_line(text, ended);
  if (text_.empty()) return false;
  std::size_t end = text_.find('\n');
  ended = end != std::string_view::npos;
  text = text_.substr(0, end);
  if (text.size() > MAX_LINE_BYTES) return fail(number_ + 1, too_long());
  text_.remove_prefix(ended ? end + 1 : text_.size());
  return true;
}

bool stream::next_file_line(std::string_view& text, bool& ended) {
  line_.clear();
  while (true) {
    if (at_ == filled_) {
      block_.resize(READ_BYTES);
      filled_ = std::fread(block_.data(), 1, block_.size(), file_);
      at_ = 0;
      if (filled_ == 0) {
        if (std::ferror(file_)) return fail(0, std::string("cannot read: ") + std::strerror(errno));
        ended = false;
        text = line_;
        return !line_.empty();
      }
    }
    const char* from = block_.data() + at_;
    const char* end = static_cast<const char*>(std::memchr(from, '\n', filled_ - at_));
    std::size_t length = end ? std::size_t(end - from) : filled_ - at_;
    if (line_.size() + length > MAX_LINE_BYTES) return fail(number_ + 1, too_long());
    line_.append(from, length);
    at_ += length + (end ? 1 : 0);
    if (end) {
      ended = true;
      text = line_;
      return true;
    }
  }
}

bool stream::next(entry& e) {
  if (done_) return false;
  e.state.triples = {};  // the last state's go before the next line's come
  std::string_view text;
  bool ended = false;
  if (!next_line(text, ended)) {
    done_ = true;
    if (error_) return false;
    try {
      checker_->finish(number_);
    } catch (const invalid& i) {
      return fail(1, i.what);
    }
    return false;
  }
  ++number_;
  try {
    e.number = number_;
    if (records_only_ && !tree_only_ && ended && quick_->take(text, e, *checker_)) {
      ++read_quickly_;
      return true;
    }
    taken_triples taken;
    e.line = parse_line(text, ended, lean_ ? &taken : nullptr);
    if (!e.line.is_object()) throw invalid{"not a JSON object"};
    checker_->take(e, lean_ ? &taken : nullptr);
    if (records_only_ && e.kind != line_kind::header && e.kind != line_kind::grids &&
        e.kind != line_kind::other)
      e.line = nullptr;
  } catch (const invalid& i) {
    return fail(number_, i.what);
  } catch (const cut_inside&) {
    if (number_ == 1) return fail(1, "cut short: the last line ends inside its JSON");
    cut_ = read_error{name_, number_, "cut short; the lines before it are used"};
    done_ = true;
    return false;
  } catch (const json::exception& x) {
    return fail(number_, std::string("unreadable: ") + x.what());
  }
  return true;
}

}  // namespace transcript
