#include "lib/options/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace command_line {
namespace {

// --version: "PROGRAM (step-agent) X.Y.Z" on standard output, and the program
// ends there. The reader answers it itself, so that every tool says it the
// same way; a tool reads its command line before it opens anything, so
// there is nothing to finish.
[[noreturn]] void answer_version(const char* argv0) {
  std::string_view path = argv0 ? argv0 : "";
  std::string_view name = path.substr(path.find_last_of('/') + 1);
  std::printf("%.*s (%s) %s\n", int(name.size()), name.data(), STEP_AGENT_PACKAGE,
              STEP_AGENT_VERSION);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) std::exit(0);
  std::fprintf(stderr, "%.*s: standard output: %s\n", int(name.size()), name.data(),
               std::strerror(errno));
  std::exit(2);
}

std::string with_name(std::string_view name, std::string_view why) {
  return std::string(name) + " " + std::string(why);
}

// The option of that name, or options.size().
std::size_t find(std::span<const about> options, std::string_view name) {
  std::size_t i = 0;
  while (i < options.size() && name != options[i].name) ++i;
  return i;
}

// Whether `word` would be read as one of the options, were it where an
// option may stand: the word after an option that takes a value is taken
// as that value only when it is none of them.
bool is_option(std::span<const about> options, std::string_view word) {
  std::string_view name = word.substr(0, word.find('='));
  return name == "--help" || name == "-h" || name == "--version" ||
         find(options, name) != options.size();
}

}  // namespace

std::string read(int argc, char** argv, std::size_t most_words, std::span<const about> options,
                 const std::function<const char*(std::size_t option, const char* value)>& apply,
                 std::vector<std::string>& words, bool& help, bool pass_unknown) {
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    std::size_t equals = word.find('=');
    std::string_view name = word.substr(0, equals);
    if (name == "--help" || name == "-h") {
      help = true;
      return "";
    }
    if (name == "--version") {
      if (equals != std::string_view::npos) return with_name(name, "takes no value");
      answer_version(argv[0]);
    }
    std::size_t option = find(options, name);
    if (word.empty() || word[0] != '-' || (pass_unknown && option == options.size())) {
      if (words.size() == most_words) return "unexpected argument '" + std::string(word) + "'";
      words.emplace_back(word);
      continue;
    }
    if (option == options.size()) return "unknown option " + std::string(name);
    if (!options[option].value) {
      if (equals != std::string_view::npos) return with_name(name, "takes no value");
      if (const char* why = apply(option, nullptr)) return with_name(name, why);
      continue;
    }
    std::string value;  // --name=value or --name value
    if (equals != std::string_view::npos) {
      value = word.substr(equals + 1);
    } else if (i + 1 < argc && is_option(options, argv[i + 1])) {
      return with_name(name, "needs a value, not the option " + std::string(argv[i + 1]) +
                                 "; " + std::string(name) + "=" + argv[i + 1] +
                                 " gives that value");
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      return with_name(name, "needs a value");
    }
    if (const char* why = apply(option, value.c_str())) return with_name(name, why);
  }
  return "";
}

void refuse(std::string_view program, std::string_view why) {
  std::fprintf(stderr, "%.*s: %.*s (see --help)\n", int(program.size()), program.data(),
               int(why.size()), why.data());
}

void print_standard_options(std::FILE* to, int column, std::span<const about> listed) {
  constexpr about STANDARD[] = {{"--help", nullptr, "this text"},
                                {"--version", nullptr, "print the version and exit"}};
  for (const about& a : STANDARD)
    if (find(listed, a.name) == listed.size()) print_option(to, column, a);
}

void print_option(std::FILE* to, int column, const about& a) {
  std::string usage = a.value ? std::string(a.name) + " " + a.value : a.name;
  std::string_view help = a.help;
  std::size_t end = help.find('\n');
  std::fprintf(to, "  %-*s %.*s\n", column, usage.c_str(), int(help.substr(0, end).size()),
               help.data());
  while (end != std::string_view::npos) {
    help.remove_prefix(end + 1);
    end = help.find('\n');
    std::fprintf(to, "  %-*s %.*s\n", column, "", int(help.substr(0, end).size()), help.data());
  }
}

}  // namespace command_line
