// own-network COMMAND [ARGS...]: runs COMMAND in a network namespace of its
// own, with its own loopback and port 8888, so that the tests that play on
// that port run side by side.
#include <cstdio>
#include <unistd.h>

#include "lib/equipment/network_namespace.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: own-network COMMAND [ARGS...]\n");
    return 2;
  }
  std::string why = equipment::enter_own_network();
  if (!why.empty()) {
    std::fprintf(stderr, "own-network: %s\n", why.c_str());
    return 2;
  }
  execvp(argv[1], argv + 1);
  std::perror("own-network");
  return 2;
}
