// The outcome of one match, as the server that played it reports it.
//
// The convention (docs/play.md): the server writes one line of this form,
// on its standard output or into the file the runner names with {outcome}:
//
//   outcome score=12.5 result=win
//
// "outcome" starts the line; then space-separated fields: score=, a decimal
// number (required), and result=, one of win, draw or loss (optional). A
// server that writes no such line has a missing outcome; one whose line
// breaks the form has a malformed one. Neither is ever taken as a score of
// zero: each keeps the reason, for the row to say.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/transcript/lines.h"

namespace outcome {

enum class state { scored, missing, malformed };
enum class result { none, win, draw, loss };

struct match_outcome {
  state kind = state::missing;
  double score = 0;               // when scored
  result verdict = result::none;  // when scored and the server said it
  std::string reason;             // when missing or malformed: why, printable

  bool scored() const { return kind == state::scored; }
  static match_outcome missing(std::string why);
  static match_outcome malformed(std::string why);
  static match_outcome of(double score, result verdict = result::none);
};

bool operator==(const match_outcome& a, const match_outcome& b);

// The first word of an outcome line, and its two fields.
inline constexpr std::string_view LINE_WORD = "outcome";

// "win", "draw", "loss", or "" for none.
std::string_view result_name(result r);
std::optional<result> result_named(std::string_view name);

// Whether the line (its line end aside) is meant as an outcome: its first
// word is "outcome".
bool is_outcome_line(std::string_view line);

// An outcome line, read; malformed with the reason when it breaks the form.
match_outcome parse_line(std::string_view line);

// The outcome a server's whole output (or an outcome file) holds: its one
// outcome line; missing when there is none (`missing_why` says where it was
// looked for), malformed when one is malformed or there are several.
match_outcome from_text(std::string_view text, const std::string& missing_why);

// Gathers an outcome line by line from text that arrives in pieces (a
// server's output as it comes, more than any file may keep).
class line_scanner {
 public:
  // One whole line, its end aside.
  void take(std::string_view line);
  match_outcome result(const std::string& missing_why) const;

 private:
  int lines_ = 0;
  std::optional<match_outcome> first_;
};

// The outcome file a server wrote; missing when it wrote none.
match_outcome read_file(const std::string& path);

// "score 12.5, win", "score 3", "no outcome: <reason>", "malformed outcome: <reason>".
std::string describe(const match_outcome& o);

// {"state":"scored","score":12.5,"result":"win"} ("result" only when said),
// {"state":"missing","reason":"..."}, {"state":"malformed","reason":"..."}.
transcript::line to_json(const match_outcome& o);
// The outcome of its JSON form; malformed, with the reason, when the JSON
// is no outcome.
match_outcome from_json(const transcript::line& j);

// The file beside a recording that holds its match's outcome as JSON:
// "seed-5.jsonl" -> "seed-5.outcome.json", "own" -> "own.outcome.json".
std::string beside_recording(const std::string& recording);

// The outcome in the file beside a recording, or nothing when there is no
// such file; malformed when the file holds no outcome.
std::optional<match_outcome> read_beside(const std::string& recording);
// Writes it there; false with `why` set when it cannot.
bool write_beside(const std::string& recording, const match_outcome& o, std::string& why);

}  // namespace outcome
