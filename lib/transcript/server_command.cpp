#include "lib/transcript/server_command.h"

#include <cstdio>
#include <limits>

namespace transcript {
namespace {

struct option_flag {
  const char* key;   // in the transcript's "options"
  const char* flag;  // on the server's command line
};

// In the order the server's summary has always named them.
constexpr option_flag FLAGS[] = {
    {"steps", "--steps"},
    {"min_count", "--min-count"},
    {"max_count", "--max-count"},
    {"fault", "--fault"},
    {"step_timeout_s", "--step-timeout"},
    {"listen_delay_ms", "--listen-delay"},
    {"stock_rule", "--stock-rule"},  // a switch: given when true
};

// One option as its flag and value; empty for a switch that is off or a
// value of a shape no option takes.
std::string argument(const char* flag, const nlohmann::json& value) {
  if (value.is_boolean()) return value.get<bool>() ? flag : "";
  if (value.is_number_integer()) return std::string(flag) + " " + value.dump();
  if (value.is_string()) return std::string(flag) + " " + value.get<std::string>();
  if (!value.is_number()) return "";
  char text[64];
  std::snprintf(text, sizeof text, "%s %g", flag, value.get<double>());
  return text;
}

}  // namespace

std::string server_arguments(std::uint32_t seed, const nlohmann::json& options) {
  std::string out = "--seed " + std::to_string(seed);
  for (const option_flag& f : FLAGS) {
    auto at = options.find(f.key);
    if (at == options.end()) continue;
    if (std::string a = argument(f.flag, *at); !a.empty()) out += " " + a;
  }
  return out;
}

std::optional<std::string> server_command(const nlohmann::json& header) {
  auto seed = header.find("seed");
  auto options = header.find("options");
  if (seed == header.end() || options == header.end() || !options->is_object() ||
      !seed->is_number_unsigned() ||
      seed->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
    return std::nullopt;
  return "sparring-server " + server_arguments(seed->get<std::uint32_t>(), *options);
}

}  // namespace transcript
