// The transcript reader alone, on files given: each read through with the
// records alone kept, by the quick parser and (its yardstick, the reader as
// it was) by the tree, interleaved, three rounds; prints MB/s, the share of
// lines the quick parser took, and the machine's load. Judges nothing.
//
//   transcript_read [--quick] FILE...     (--quick: the quick parser alone, for a profiler)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "lib/transcript/quick_lines.h"
#include "lib/transcript/stream.h"

namespace {

std::string load() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

struct pass {
  double seconds = 0;
  long long lines = 0, quick = 0, states = 0;
  bool read = true;
};

pass read_through(const std::string& path, bool tree_only) {
  auto began = std::chrono::steady_clock::now();
  transcript::stream in(path);
  in.records_only();
  if (tree_only) in.by_tree_only();
  pass p;
  for (transcript::entry e; in.next(e);) {
    ++p.lines;
    p.states += e.kind == transcript::line_kind::state;
  }
  p.read = !in.error();
  p.quick = in.read_quickly();
  p.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  return p;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  bool quick_alone = argc > 1 && std::string(argv[1]) == "--quick";
  int first = quick_alone ? 2 : 1;
  if (argc <= first) {
    std::fprintf(stderr, "usage: transcript_read [--quick] FILE...\n");
    return 2;
  }
  std::printf("the reader alone, records only (quick parser %s), load before: %s\n",
              transcript::quick_lines::built() ? "built" : "NOT built", load().c_str());
  for (int i = first; i < argc; ++i) {
    std::string path = argv[i];
    std::ifstream size_of(path, std::ios::binary | std::ios::ate);
    double mb = double(size_of.tellg()) / 1e6;
    std::vector<double> quick, tree;
    pass last{};
    for (int round = 0; round < 3; ++round) {
      pass q = read_through(path, false), t = quick_alone ? q : read_through(path, true);
      if (!q.read || !t.read) {
        std::fprintf(stderr, "transcript_read: %s does not read\n", path.c_str());
        return 2;
      }
      quick.push_back(mb / q.seconds);
      tree.push_back(mb / t.seconds);
      last = q;
    }
    std::printf("  %s: %.1f MB, %lld lines, %lld states; quick %.0f MB/s, tree %.0f MB/s "
                "(medians of 3), %.1f%% of lines taken quickly; load %s\n",
                path.c_str(), mb, last.lines, last.states, median(quick), median(tree),
                100.0 * double(last.quick) / double(last.lines), load().c_str());
  }
  return 0;
}
