// The command line that plays a match again, from a transcript's first line.
#include <gtest/gtest.h>

#include "lib/transcript/server_command.h"

namespace {

// Passes parsed headers to transcript::server_command and compares the command line, or its
// absence, with no reason given. Options missing from the header are left out of the command, not
// filled with defaults: seed 3 with steps 5 gives just --seed 3 --steps 5. An unknown key is
// skipped.
TEST(ServerCommand, IsTheSeedAndEveryOptionThatShapesTheMatchOrNothing) {
  // Left open after the stock_rule key; each row that uses it adds the value and the closing
  // braces.
  const char* server_options =
      R"("options":{"steps":20,"min_count":1,"max_count":4,"fault":"trickle",)"
      R"("step_timeout_s":2.5,"listen_delay_ms":1000,"stock_rule":)";
  struct example {
    std::string header;
    // Empty when the seed is missing, not a number or outside 0 to 4294967295, or when options is
    // missing or not an object.
    std::optional<std::string> command;
  } examples[] = {
      {std::string(R"({"seed":7,)") + server_options + "false}}",
       "sparring-server --seed 7 --steps 20 --min-count 1 --max-count 4 --fault trickle "
       "--step-timeout 2.5 --listen-delay 1000"},
      {std::string(R"({"seed":4294967295,)") + server_options + "true}}",
       "sparring-server --seed 4294967295 --steps 20 --min-count 1 --max-count 4 --fault "
       "trickle --step-timeout 2.5 --listen-delay 1000 --stock-rule"},
      {R"({"seed":3,"options":{"steps":5,"mystery":1}})", "sparring-server --seed 3 --steps 5"},
      {R"({"source":"recorder","player":"agent"})", std::nullopt},
      {R"({"seed":3})", std::nullopt},
      {R"({"seed":-1,"options":{}})", std::nullopt},
      {R"({"seed":4294967296,"options":{}})", std::nullopt},
      {R"({"seed":"3","options":{}})", std::nullopt},
      {R"({"seed":3,"options":[]})", std::nullopt},
  };
  for (const example& e : examples) {
    SCOPED_TRACE(e.header);
    EXPECT_EQ(transcript::server_command(nlohmann::json::parse(e.header)), e.command);
  }
}

}  // namespace
