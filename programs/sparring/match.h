// One match against one agent: the protocol played from the server's side,
// every byte the agent sends checked, and the misbehaviour of a fault mode.
#pragma once

#include "lib/sparring_options/options.h"
#include "programs/sparring/summary.h"
#include "programs/sparring/transcript_writer.h"

namespace sparring {

match_summary play_match(const options& o, transcript_file& log);

}  // namespace sparring
