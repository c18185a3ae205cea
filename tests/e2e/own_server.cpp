// A server of the tests' own, for match-runner --server: it plays the
// scripted match (tests/support/scripted_match.h) with one agent on
// 127.0.0.1:8888 and exits 0 when every step came, 1 when one did not.
//   own_server            plays
//   own_server --exit N   says so and exits N at once, listening never
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/equipment/loopback.h"
#include "tests/support/scripted_match.h"

int main(int argc, char** argv) {
  using namespace std::chrono_literals;
  using namespace test_bytes;
  if (argc == 3 && std::string(argv[1]) == "--exit") {
    std::printf("own_server: leaving at once\n");
    return std::atoi(argv[2]);
  }
  int listener = equipment::listen_loopback(equipment::AGENT_PORT, 1);
  if (listener < 0) {
    std::perror("own_server: listen");
    return 2;
  }
  int agent = equipment::accept_within(listener, 10000ms);
  if (agent < 0) return 1;
  bool whole = equipment::receive(agent, HELLO.size(), 5000ms) == HELLO &&
               equipment::send_all(agent, grid_message()) &&
               equipment::receive(agent, ACK.size(), 5000ms) == ACK;
  for (const std::string& state : scripted_match::states())
    whole = whole && equipment::send_all(agent, state) &&
            equipment::receive(agent, size::STEP, 5000ms).size() == size::STEP;
  whole = whole && equipment::send_all(agent, end_message());
  equipment::receive(agent, 1, 5000ms);  // until the agent closes
  equipment::close_descriptor(agent);
  equipment::close_descriptor(listener);
  std::printf("own_server: %s\n", whole ? "played the match" : "the match broke off");
  return whole ? 0 : 1;
}
