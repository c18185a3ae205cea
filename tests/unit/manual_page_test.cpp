// A tool's --help, as the tools print it, made into its manual page: the
// usage is the synopsis, each option and each entry of a table an indented
// paragraph of its own, the rest paragraphs of text.
#include "lib/options/manual_page.h"

#include <gtest/gtest.h>

namespace {

// The page writes the first field twice, in capitals in the .TH line and as given under NAME. The
// second field follows it there, and the third is quoted in the .TH line.
const command_line::page_heading HEADING = {"match-x", "do x", "step-agent 1.0.0"};

const std::string TOP =
    ".TH \"MATCH-X\" \"1\" \"\" \"step-agent 1.0.0\" \"User Commands\"\n"
    ".SH NAME\n"
    "match-x \\- do x\n";

// Each page is compared as one whole string, so a lost line end, a missing .PP or a changed order
// of paragraphs fails its row. The last row shows that help without a usage line gives no SYNOPSIS
// section at all, instead of an empty one.
TEST(ManualPage, IsMadeOfWhatHelpPrints) {
  struct row {
    const char* what;
    std::string help;
    std::string page;  // after TOP
  };
  // In the first row the options' text starts 18 columns in. "more than N times" starts there too,
  // so it stays in the paragraph of --max-late, while --no-namespaces reaches column 17 and has
  // one space left before its text. The second usage line loses the 7 columns of "usage: ", so its
  // 15 spaces become 8. Hyphens are escaped in words that begin with one, but not inside match-x,
  // 7-byte or huge-count. A backslash becomes \e, and a line that begins with a dot or a quote
  // gets \& in front, since roff would otherwise read it as a request.
  const row rows[] = {
      {"a usage over two lines, text, and options, one with its text on two lines",
       "usage: match-x A [--json FILE]\n"
       "               [--max-late N]\n"
       "\n"
       "Compares two runs.\n"
       "Exit status: 0.\n"
       "\n"
       "options (each also as --name=value):\n"
       "  --json FILE     write it as JSON\n"
       "  --max-late N    exit 1 when late\n"
       "                  more than N times\n"
       "  --no-namespaces play alone\n"
       "  --help          this text\n",
       ".SH SYNOPSIS\n"
       ".nf\n"
       "match-x A [\\-\\-json FILE]\n"
       "        [\\-\\-max\\-late N]\n"
       ".fi\n"
       ".SH DESCRIPTION\n"
       "Compares two runs.\n"
       "Exit status: 0.\n"
       ".PP\n"
       "options (each also as \\-\\-name=value):\n"
       ".TP\n\\fB\\-\\-json\\fR \\fIFILE\\fR\nwrite it as JSON\n"
       ".TP\n\\fB\\-\\-max\\-late\\fR \\fIN\\fR\nexit 1 when late\nmore than N times\n"
       ".TP\n\\fB\\-\\-no\\-namespaces\\fR\nplay alone\n"
       ".TP\n\\fB\\-\\-help\\fR\nthis text\n"},
      {"a name and value that fill the column, a value with a space, a table, text after it",
       "usage: match-x\n"
       "  --compare OTHER_AGENT with --matches: play it too\n"
       "  --server 'CMD ARGS'  a server of your own\n"
       "  -o FILE.html  the page\n"
       "faults:\n"
       "  trickle        send every state in 7-byte pieces\n"
       "  huge-count     count -1\n"
       "Everything else goes on.\n",
       ".SH SYNOPSIS\n.nf\nmatch-x\n.fi\n"
       ".SH DESCRIPTION\n"
       ".TP\n\\fB\\-\\-compare\\fR \\fIOTHER_AGENT\\fR\nwith \\-\\-matches: play it too\n"
       ".TP\n\\fB\\-\\-server\\fR \\fI'CMD ARGS'\\fR\na server of your own\n"
       ".TP\n\\fB\\-o\\fR \\fIFILE.html\\fR\nthe page\n"
       ".PP\nfaults:\n"
       ".TP\n\\fBtrickle\\fR\nsend every state in 7-byte pieces\n"
       ".TP\n\\fBhuge-count\\fR\ncount \\-1\n"
       ".PP\nEverything else goes on.\n"},
      {"text two columns in, and another usage inside the text",
       "usage: match-x T -o FILE\n"
       "  writes a page that shows the match: where it came from\n"
       "  -o FILE  the page\n"
       "Everything else goes to the server:\n"
       "\n"
       "usage: server [options]\n"
       "\n"
       "Plays.\n",
       ".SH SYNOPSIS\n.nf\nmatch-x T \\-o FILE\n.fi\n"
       ".SH DESCRIPTION\n"
       "writes a page that shows the match: where it came from\n"
       ".TP\n\\fB\\-o\\fR \\fIFILE\\fR\nthe page\n"
       ".PP\nEverything else goes to the server:\n"
       ".PP\n.nf\nserver [options]\n.fi\n"
       ".PP\nPlays.\n"},
      {"backslashes, and lines that would begin with a control character",
       "usage: match-x\n"
       ".hidden \\n\n"
       "'quoted'\n",
       ".SH SYNOPSIS\n.nf\nmatch-x\n.fi\n"
       ".SH DESCRIPTION\n"
       "\\&.hidden \\en\n"
       "\\&'quoted'\n"},
      {"no usage", "Just text.\n", ".SH DESCRIPTION\nJust text.\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // The same heading goes in for every row, so the page must begin with TOP whatever the help
    // text holds.
    EXPECT_EQ(command_line::manual_page(HEADING, r.help), TOP + r.page);
  }
}

}  // namespace
