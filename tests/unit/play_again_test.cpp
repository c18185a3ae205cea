// The command line that plays a match again, from a transcript's first line:
// built only from a seed and options that the sparring server's own table
// takes, each word quoted for a POSIX shell; else none, and why.
#include <gtest/gtest.h>

#include "lib/sparring_options/options.h"

namespace {

// Parses each header as JSON, passes it to play_again_of, and compares the command and the reason
// for having none. A header yields a command with an empty reason, or no command with a reason;
// the recorder's header, with neither seed nor options, yields neither. Options the header leaves
// out appear in the command with default values, such as --steps 200, and an unknown key such as
// "mystery" is ignored.
TEST(PlayAgain, IsTheSeedAndEveryOptionThatShapesTheMatchOrWhyNot) {
  // Stops right after the stock_rule key, so that a row completes the JSON with false or true;
  // true adds --stock-rule at the end, and false adds nothing.
  const std::string server_options =
      R"("options":{"steps":20,"min_count":1,"max_count":4,"fault":"trickle",)"
      R"("step_timeout_s":2.5,"listen_delay_ms":1000,"stock_rule":)";
  // The rows add the rest of the reason and its closing bracket.
  const std::string does_not = "its match does not check (";
  // The refused rows cover a missing or mistyped seed, seeds just outside 0 to 4294967295, options
  // that aren't an object, values of the wrong shape or range, and limits that are fine alone but
  // not together, as a min_count of 9 with a max_count of 2. Shell text in fault or steps is
  // refused outright, not quoted into a command.
  struct example {
    std::string header;
    std::optional<std::string> command;
    // Empty both when there is a command and when the header has nothing to play again, so an
    // empty reason alone doesn't mean success.
    std::string why_not;
  } examples[] = {
      {R"({"seed":7,)" + server_options + "false}}",
       "sparring-server --seed 7 --steps 20 --min-count 1 --max-count 4 --fault trickle "
       "--step-timeout 2.5 --listen-delay 1000", ""},
      {R"({"seed":4294967295,)" + server_options + "true}}",
       "sparring-server --seed 4294967295 --steps 20 --min-count 1 --max-count 4 --fault "
       "trickle --step-timeout 2.5 --listen-delay 1000 --stock-rule", ""},
      {R"({"seed":3,"options":{"steps":5,"mystery":1}})",
       "sparring-server --seed 3 --steps 5 --min-count 0 --max-count 20 --fault none "
       "--step-timeout 2 --listen-delay 1000", ""},
      {R"({"seed":3,"options":{"step_timeout_s":0.1}})",
       "sparring-server --seed 3 --steps 200 --min-count 0 --max-count 20 --fault none "
       "--step-timeout 0.1 --listen-delay 1000", ""},
      {R"({"source":"recorder","player":"agent"})", std::nullopt, ""},
      {R"({"seed":3})", std::nullopt, does_not + "no options that are an object)"},
      {R"({"options":{}})", std::nullopt, does_not + "no seed that is a whole number)"},
      {R"({"seed":-1,"options":{}})", std::nullopt,
       does_not + "--seed takes a number from 0 to 4294967295)"},
      {R"({"seed":4294967296,"options":{}})", std::nullopt,
       does_not + "--seed takes a number from 0 to 4294967295)"},
      {R"({"seed":"3","options":{}})", std::nullopt, does_not + "no seed that is a whole number)"},
      {R"({"seed":3,"options":[]})", std::nullopt, does_not + "no options that are an object)"},
      {R"({"seed":7,"options":{"fault":"none; touch PWNED; :"}})", std::nullopt,
       does_not + "--fault names no known fault)"},
      {R"({"seed":7,"options":{"fault":"--stock-rule"}})", std::nullopt,
       does_not + "--fault names no known fault)"},
      {R"({"seed":7,"options":{"steps":-5}})", std::nullopt,
       does_not + "--steps takes a count from 0 to 1000000)"},
      {R"({"seed":7,"options":{"steps":1e300}})", std::nullopt,
       does_not + "--steps takes a count from 0 to 1000000)"},
      {R"x({"seed":7,"options":{"steps":"$(reboot)"}})x", std::nullopt,
       does_not + "--steps takes a count from 0 to 1000000)"},
      {R"({"seed":7,"options":{"steps":[5]}})", std::nullopt,
       does_not + "\"steps\" is of no shape the server's --steps takes)"},
      {R"({"seed":7,"options":{"stock_rule":"yes"}})", std::nullopt,
       does_not + "\"stock_rule\" is of no shape the server's --stock-rule takes)"},
      {R"({"seed":7,"options":{"min_count":9,"max_count":2}})", std::nullopt,
       does_not + "--min-count is above --max-count)"},
  };
  for (const example& e : examples) {
    SCOPED_TRACE(e.header);
    // Parsing happens outside the call, so each header must be valid JSON; the refusals concern
    // its content.
    sparring::play_again again = sparring::play_again_of(nlohmann::json::parse(e.header));
    EXPECT_EQ(again.command, e.command);
    EXPECT_EQ(again.why_not, e.why_not);
  }
}

}  // namespace
