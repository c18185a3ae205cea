// One match against one agent: the protocol played from the server's side,
// every byte the agent sends checked, and the misbehaviour of a fault mode.
#pragma once

#include "tools/sparring/options.h"
#include "tools/sparring/report.h"
#include "tools/sparring/transcript.h"

namespace sparring {

match_report play_match(const options& o, transcript_file& log);

}  // namespace sparring
