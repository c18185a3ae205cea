/*
 * Turns what a match server wrote into a single match_outcome and carries that value to and from
 * JSON. Server text, whole or line by line, goes through line_scanner, which picks out the lines
 * starting with the outcome word and has parse_line read their fields. Trouble with the content
 * comes back as a missing or malformed value with its reason. The file beside a recording is
 * written through to_json and read through from_json, both sides taking its name from
 * beside_recording.
 */
#include "lib/outcome/outcome.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "lib/options/numbers.h"
#include "lib/text/safe_text.h"

namespace outcome {
namespace {

// The longest outcome line taken whole; a longer one is malformed, and only
// its start is shown.
constexpr std::size_t LONGEST_LINE = 200;

// The 60 counts bytes of the raw text, before printable sees them, so what is shown can come out
// longer.
std::string shown_start(std::string_view text) {
  if (text.size() > 60) return text::printable(text.substr(0, 60)) + "...";
  return text::printable(text);
}

// A decimal number as people and every language's print write it: a sign,
// digits, a fraction, an exponent; no "nan", "inf", hex or spaces.
std::optional<double> decimal(std::string_view text) {
  std::size_t i = 0;
  // Moves the shared index past a run of digits and gives the run's length, so a caller can tell
  // an empty run from a read one.
  auto digits = [&] {
    std::size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - from;
  };
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  std::size_t whole = digits(), fraction = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    fraction = digits();
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, while "", "-" and "."
  // stop here. This also keeps text[0] below within range.
  if (whole + fraction == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  // decimal_number takes no leading '+'.
  std::string_view number = text[0] == '+' ? text.substr(1) : text;
  double value = 0;
  // The right shape can still fail here: "1e999" is well formed but beyond a double's range.
  if (!command_line::decimal_number(number, value)) return std::nullopt;
  return value;
}

// Takes off at most one '\n' and then one '\r', in that order, so that "\r\n" goes whole.
std::string_view without_line_end(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

match_outcome match_outcome::missing(std::string why) {
  match_outcome o;
  o.kind = state::missing;
  o.reason = std::move(why);
  return o;
}

match_outcome match_outcome::malformed(std::string why) {
  match_outcome o;
  o.kind = state::malformed;
  o.reason = std::move(why);
  return o;
}

// Stores the score unchecked. The callers here make sure it is finite first: parse_line through
// decimal, from_json with isfinite.
match_outcome match_outcome::of(double score, result verdict) {
  match_outcome o;
  o.kind = state::scored;
  o.score = score;
  o.verdict = verdict;
  return o;
}

// Compares only the fields the state uses, so a reason left in a scored outcome makes no
// difference. Scores must be exactly equal, with no tolerance.
bool operator==(const match_outcome& a, const match_outcome& b) {
  if (a.kind != b.kind) return false;
  if (a.scored()) return a.score == b.score && a.verdict == b.verdict;
  return a.reason == b.reason;
}

std::string_view result_name(result r) {
  switch (r) {
    case result::win: return "win";
    case result::draw: return "draw";
    case result::loss: return "loss";
    case result::none: break;
  }
  return "";
}

std::optional<result> result_named(std::string_view name) {
  // none is not among the candidates: its name is "", and an empty "result=" would otherwise be
  // accepted as a verdict.
  for (result r : {result::win, result::draw, result::loss})
    if (name == result_name(r)) return r;
  return std::nullopt;
}

bool is_outcome_line(std::string_view line) {
  line = without_line_end(line);
  if (line.substr(0, LINE_WORD.size()) != LINE_WORD) return false;
  // The word must end here, so "outcomes score=1" is no outcome line, while a bare "outcome" is
  // one and parse_line then refuses it for having no score. Testing the size first keeps the index
  // in range.
  return line.size() == LINE_WORD.size() || line[LINE_WORD.size()] == ' ' ||
         line[LINE_WORD.size()] == '\t';
}

match_outcome parse_line(std::string_view line) {
  line = without_line_end(line);
  if (!is_outcome_line(line))
    return match_outcome::malformed("not an outcome line: \"" + shown_start(line) + "\"");
  // Measured without the line end: 200 bytes pass, 201 do not. The later messages can therefore
  // quote the whole line.
  if (line.size() > LONGEST_LINE)
    return match_outcome::malformed("an outcome line of " + std::to_string(line.size()) +
                                    " bytes, over " + std::to_string(LONGEST_LINE) + ": \"" +
                                    shown_start(line) + "\"");
  // Empty means not seen yet, which lets a score of 0 count as given and a repeated field be
  // noticed.
  std::optional<double> score;
  std::optional<result> verdict;
  std::string_view rest = line.substr(LINE_WORD.size());
  auto bad = [&](const std::string& why) {
    return match_outcome::malformed(why + " in \"" + text::printable(line) + "\"");
  };
  // Each round takes one field off the front: " score=12.5 result=win" gives "score=12.5" and
  // leaves " result=win". Fields may come in either order.
  while (!rest.empty()) {
    std::size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    std::size_t end = rest.find_first_of(" \t");
    std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    // Splits at the first '=', so "score=1=2" has the value "1=2", which decimal refuses.
    std::size_t equals = field.find('=');
    if (equals == std::string_view::npos)
      return bad("a field without '=' (\"" + text::printable(field) + "\")");
    std::string_view key = field.substr(0, equals), value = field.substr(equals + 1);
    if (key == "score") {
      if (score) return bad("two scores");
      score = decimal(value);
      if (!score) return bad("a score that is no decimal number (\"" +
                             text::printable(value) + "\")");
    } else if (key == "result") {
      if (verdict) return bad("two results");
      verdict = result_named(value);
      if (!verdict) return bad("a result that is none of win, draw, loss (\"" +
                               text::printable(value) + "\")");
    } else {
      return bad("an unknown field \"" + text::printable(key) + "\"");
    }
  }
  if (!score) return bad("no score");
  return match_outcome::of(*score, verdict.value_or(result::none));
}

void line_scanner::take(std::string_view line) {
  if (!is_outcome_line(line)) return;
  // Only the first outcome line is parsed. A second makes the result malformed whatever it says,
  // so counting it is enough.
  if (++lines_ == 1) first_ = parse_line(line);
}

match_outcome line_scanner::result(const std::string& missing_why) const {
  if (lines_ == 0) return match_outcome::missing(missing_why);
  if (lines_ > 1)
    return match_outcome::malformed(std::to_string(lines_) + " outcome lines; a match has one");
  // first_ is set whenever lines_ is at least 1, so it holds a value here.
  return *first_;
}

match_outcome from_text(std::string_view text, const std::string& missing_why) {
  line_scanner scan;
  while (!text.empty()) {
    // A last line without '\n' is still taken: end is then npos, and substr gives all that is
    // left.
    std::size_t end = text.find('\n');
    scan.take(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return scan.result(missing_why);
}

match_outcome read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return match_outcome::missing("the server wrote no outcome file");
  // An outcome file holds one short line; more than a little is no outcome.
  std::string text(4096, '\0');
  in.read(text.data(), std::streamsize(text.size()));
  // A file shorter than the buffer leaves the stream in a failed state, so the byte count, not the
  // stream, tells what was read.
  text.resize(std::size_t(in.gcount()));
  // A full buffer may be a file cut short, so exactly 4096 bytes is refused too.
  if (text.size() == 4096) return match_outcome::malformed("an outcome file of 4096 bytes or more");
  if (text.find_first_not_of(" \t\r\n") == std::string::npos)
    return match_outcome::missing("the server's outcome file is empty");
  return from_text(text, "no outcome line in the server's outcome file");
}

std::string describe(const match_outcome& o) {
  switch (o.kind) {
    case state::scored: {
      std::string text = "score " + command_line::shortest_text(o.score);
      if (o.verdict != result::none) text += ", " + std::string(result_name(o.verdict));
      return text;
    }
    case state::missing: return "no outcome: " + o.reason;
    case state::malformed: return "malformed outcome: " + o.reason;
  }
  return "";
}

transcript::line to_json(const match_outcome& o) {
  transcript::line j = transcript::line::object();
  switch (o.kind) {
    case state::scored:
      j["state"] = "scored";
      j["score"] = o.score;
      // Left out for none; from_json reads a missing "result" as none again.
      if (o.verdict != result::none) j["result"] = result_name(o.verdict);
      return j;
    case state::missing: j["state"] = "missing"; break;
    case state::malformed: j["state"] = "malformed"; break;
  }
  j["reason"] = o.reason;
  return j;
}

match_outcome from_json(const transcript::line& j) {
  if (!j.is_object() || !j.contains("state") || !j["state"].is_string())
    return match_outcome::malformed("no outcome object (with a \"state\")");
  const std::string kind = j["state"].get<std::string>();
  // A reason that is absent or no string becomes "", and the state is kept.
  auto reason = [&]() -> std::string {
    auto at = j.find("reason");
    return at != j.end() && at->is_string() ? at->get<std::string>() : "";
  };
  if (kind == "missing") return match_outcome::missing(reason());
  if (kind == "malformed") return match_outcome::malformed(reason());
  if (kind != "scored")
    return match_outcome::malformed("an outcome of state \"" + text::printable(kind) + "\"");
  auto score = j.find("score");
  if (score == j.end() || !score->is_number() || !std::isfinite(score->get<double>()))
    return match_outcome::malformed("a scored outcome without a number for its score");
  result verdict = result::none;
  // A null result counts as not given; any other value must be one of the three names.
  if (auto r = j.find("result"); r != j.end() && !r->is_null()) {
    std::optional<result> named = r->is_string() ? result_named(r->get<std::string>()) : std::nullopt;
    if (!named) return match_outcome::malformed("a result that is none of win, draw, loss");
    verdict = *named;
  }
  return match_outcome::of(score->get<double>(), verdict);
}

std::string beside_recording(const std::string& recording) {
  const std::string ending = ".jsonl";
  std::string stem = recording;
  // The min keeps the subtraction from wrapping for names shorter than the ending: "own" gives 0,
  // "seed-5.jsonl" gives 12 - 6 = 6. A recording called just ".jsonl" keeps its whole name, since
  // the stem would be empty.
  std::size_t cut = stem.size() - std::min(stem.size(), ending.size());
  if (stem.size() > ending.size() && stem.compare(cut, ending.size(), ending) == 0) stem.resize(cut);
  return stem + ".outcome.json";
}

std::optional<match_outcome> read_beside(const std::string& recording) {
  std::ifstream in(beside_recording(recording));
  if (!in) return std::nullopt;
  // The false asks for a discarded value instead of an exception when the text is no JSON.
  transcript::line j = transcript::line::parse(in, nullptr, false);
  if (j.is_discarded())
    return match_outcome::malformed("the outcome file beside the recording holds no JSON");
  return from_json(j);
}

bool write_beside(const std::string& recording, const match_outcome& o, std::string& why) {
  transcript::line_writer out;
  // The first step that fails skips the rest. The close counts as well, and `why` is touched only
  // on failure.
  if (out.open(beside_recording(recording)) && out.write(to_json(o)) && out.close()) return true;
  why = out.error();
  return false;
}

}  // namespace outcome
