#include "lib/options/manual_page.h"

#include <cctype>
#include <optional>
#include <vector>

namespace command_line {
namespace {

constexpr std::string_view USAGE = "usage: ";
// How far in the usage's further lines are: under the program's name.
constexpr std::size_t USAGE_INDENT = USAGE.size();

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

std::size_t indent(std::string_view line) {
  std::size_t at = line.find_first_not_of(' ');
  return at == std::string_view::npos ? line.size() : at;
}

std::string_view trimmed(std::string_view text) {
  text.remove_prefix(indent(text));
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool blank(std::string_view line) { return trimmed(line).empty(); }

// Text as roff prints it. A '-' in a word that begins with one (an option,
// a negative number) is the minus sign, "\-", which a terminal shows as the
// '-' to type; other hyphens stay hyphens.
std::string escaped(std::string_view text) {
  std::string out;
  bool option_word = false;
  char before = ' ';
  for (char c : text) {
    if (c == ' ') {
      option_word = false;
    } else if (c == '-' && std::string_view(" [(|'\"`").find(before) != std::string_view::npos) {
      option_word = true;
    }
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-' && option_word) {
      out += "\\-";
    } else {
      out += c;
    }
    before = c;
  }
  return out;
}

std::string bold(std::string_view text) { return "\\fB" + escaped(text) + "\\fR"; }
std::string italic(std::string_view text) { return "\\fI" + escaped(text) + "\\fR"; }

bool has_lower_case(std::string_view word) {
  for (char c : word)
    if (std::islower(static_cast<unsigned char>(c))) return true;
  return false;
}

// An option or a table's entry: how it is named, and the start of its text.
struct item {
  std::string term;
  std::string_view text;
};

// "  --json FILE   what it does", "  --no-namespaces  what it does", or,
// where the name and value fill the column, "  --compare OTHER_AGENT what it
// does" (a value is in capitals); "  trickle   what it does".
std::optional<item> item_of(std::string_view line) {
  if (line.size() < 3 || indent(line) != 2) return std::nullopt;
  std::string_view body = line.substr(2);
  std::size_t gap = body.find("  ");
  std::string_view named = body.substr(0, gap);
  std::string_view text = gap == std::string_view::npos ? "" : trimmed(body.substr(gap));
  if (body[0] != '-') {
    if (gap == std::string_view::npos || named.find(' ') != std::string_view::npos)
      return std::nullopt;
    return item{bold(named), text};
  }
  std::size_t space = named.find(' ');
  std::string_view name = named.substr(0, space);
  std::string_view value = space == std::string_view::npos ? "" : named.substr(space + 1);
  if (gap == std::string_view::npos && space != std::string_view::npos) {
    std::size_t end = value.find(' ');
    std::string_view first = value.substr(0, end);
    if (has_lower_case(first)) {
      text = value;
      value = "";
    } else {
      text = end == std::string_view::npos ? "" : trimmed(value.substr(end));
      value = first;
    }
  }
  return item{bold(name) + (value.empty() ? "" : " " + italic(value)), text};
}

// The page's text, a roff line at a time.
struct page_writer {
  std::string out;
  enum { none, paragraph, entry } in = none;
  bool described = false;  // the DESCRIPTION has begun: a paragraph goes after another

  void line(std::string_view text) {
    out += text;
    out += '\n';
  }
  // A line of text, which roff must not take for a request.
  void text(std::string_view plain) {
    std::string roff = escaped(plain);
    if (!roff.empty() && (roff[0] == '.' || roff[0] == '\'')) roff.insert(0, "\\&");
    line(roff);
  }
  // A usage's lines, as they are laid out.
  void usage(const std::vector<std::string_view>& lines, std::size_t& i) {
    line(".nf");
    while (i < lines.size() &&
           (lines[i].substr(0, USAGE.size()) == USAGE ||
            (indent(lines[i]) >= USAGE_INDENT && !blank(lines[i])))) {
      text(lines[i].substr(USAGE_INDENT));
      ++i;
    }
    line(".fi");
    in = none;
  }
  void description_line(std::string_view help) {
    if (blank(help)) {
      in = none;
      return;
    }
    if (std::optional<item> it = item_of(help)) {
      line(".TP");
      line(it->term);
      if (!it->text.empty()) text(it->text);
      in = entry;
    } else if (in == entry && indent(help) > 2) {
      text(trimmed(help));
    } else {
      if (in != paragraph && described) line(".PP");
      text(trimmed(help));
      in = paragraph;
    }
    described = true;
  }
};

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string manual_page(const page_heading& heading, std::string_view help) {
  page_writer page;
  page.line(".TH \"" + escaped(upper(heading.name)) + "\" \"1\" \"\" \"" +
            escaped(heading.source) + "\" \"User Commands\"");
  page.line(".SH NAME");
  page.line(escaped(heading.name) + " \\- " + escaped(heading.summary));
  std::vector<std::string_view> lines = lines_of(help);
  std::size_t i = 0;
  if (i < lines.size() && lines[i].substr(0, USAGE.size()) == USAGE) {
    page.line(".SH SYNOPSIS");
    page.usage(lines, i);
  }
  page.line(".SH DESCRIPTION");
  while (i < lines.size()) {
    if (lines[i].substr(0, USAGE.size()) != USAGE) {
      page.description_line(lines[i++]);
      continue;
    }
    if (page.described) page.line(".PP");
    page.usage(lines, i);
    page.described = true;
  }
  return page.out;
}

}  // namespace command_line
