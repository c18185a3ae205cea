// A match's steps put aside on disk as a stream reads them (spool.h), and
// read back in order, each with its decision line taken in: what a program
// that goes through a match of any length needs of its steps, while it
// holds a few bytes for each late step and none for the others.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/text/spool.h"
#include "lib/transcript/quick_lines.h"
#include "lib/transcript/record_fields.h"
#include "lib/transcript/stream.h"

namespace transcript {

// A step's own facts, beside its account (put_account), as the spool puts
// them aside and reads them back.
inline constexpr record_field<step_record> STEP_FIELDS[] = {
    field<step_record, &step_record::index>("index"),
    field<step_record, &step_record::ms>("ms"),
    field<step_record, &step_record::step>("step"),
    field<step_record, &step_record::latency_ms>("latency_ms"),
};

class step_spool {
 public:
  // A step line's record, or a decision line's (kind decision), for the
  // step it completes; any other line is no business of it. `state_ms`, when
  // given, is when the step's state's line was written, handed back beside it.
  bool take(const entry& e, std::optional<double> state_ms = std::nullopt);

  std::int64_t steps() const { return steps_.lines(); }

  using step_reader =
      std::function<void(const step_record& step, std::optional<double> state_ms)>;
  // Hands every step to `read`, in order, with its decision taken in as
  // take_decision (read.h) does; false, with error() set, when what was put
  // aside could not be read back. It goes through the spool from its start
  // (and puts the decisions in their steps' order), so it may be called
  // again, but not while it is reading.
  bool each(const step_reader& read);

  // What went wrong with the file the steps went to, in words; empty while
  // nothing has.
  std::string error() const;

 private:
  bool taken_in(step_record& step);

  text::spool steps_, decisions_;
  // Each decision's step and place among decisions_, by step.
  std::vector<std::pair<int, std::int64_t>> decided_;
  std::string error_;
  quick_lines quick_;  // reads back what was put aside, the tree's way when it cannot
};

}  // namespace transcript
