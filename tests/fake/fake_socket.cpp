/*
 * Plays the network for link code in a test, following a script and keeping a record of what
 * passed. One world, shared by every function here, holds the script, the sockets and the
 * counters, and reset must put a script in place before the code under test runs. A connect moves
 * the next peer from the script onto its socket, and sends and receives then follow that peer's
 * limits. Socket entries outlive their closing, so a test can still read their records afterwards.
 */
#include "tests/fake/fake_socket.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "link/socket_layer.h"

namespace fake_net {
namespace {

struct live_socket {
  socket_record record;
  peer server;
  std::size_t read_at = 0;
  int sends = 0;
  // Shared by sends and receives on this socket, so an interrupted send lets the next transfer
  // through, whichever kind it is.
  bool interrupted_last = false;
};

struct world {
  script plan;
  std::map<int, live_socket> sockets;
  int next_handle = 100;
  int live_lists = 0;
  long calls = 0;
  std::string kinds;
};

world& state() {
  static world w;
  return w;
}

// Counts a fallible call; true when the script says this one must fail.
bool scripted_failure(char kind) {
  world& w = state();
  w.kinds += kind;
  // Counting starts at 1, so a fail_call of 0 matches no call.
  return ++w.calls == w.plan.fail_call;
}

// Consumes one planned failure of a kind; true when there was one.
bool take(int& planned) {
  if (planned <= 0) return false;
  --planned;
  return true;
}

live_socket& find(int handle) {
  auto it = state().sockets.find(handle);
  if (it == state().sockets.end() || it->second.record.closed)
    throw std::logic_error("fake_net: use of a socket that is not open");
  return it->second;
}

// True when this transfer must first report an interruption.
bool interrupt(live_socket& s) {
  if (!s.server.interrupt_first) return false;
  s.interrupted_last = !s.interrupted_last;
  return s.interrupted_last;
}

}  // namespace

void reset(script plan) {
  // Assigning a fresh world also restarts handles at 100, so the script has to be stored after it.
  state() = world{};
  state().plan = std::move(plan);
}

std::map<int, socket_record> sockets() {
  std::map<int, socket_record> records;
  for (auto& [handle, s] : state().sockets) records[handle] = s.record;
  return records;
}

std::deque<std::string> connections_outbound() {
  std::deque<std::string> out;
  for (auto& [handle, s] : state().sockets)
    if (s.record.connected) out.push_back(s.record.outbound);
  return out;
}

int open_socket_count() {
  return int(std::count_if(state().sockets.begin(), state().sockets.end(),
                           [](auto& entry) { return !entry.second.record.closed; }));
}

int live_address_lists() { return state().live_lists; }

const std::string& call_kinds() { return state().kinds; }

}  // namespace fake_net

// The socket layer itself, as the link code sees it.
namespace socket_layer {

using fake_net::state;

// A resolution result: entry i of a list of n is {i, n}.
struct address {
  int index;
  int count;
};

int start_library() { return state().plan.start_code; }

void release_library() {}

const address* resolve(const char*, const char*) {
  // A call failed by its number short-circuits the test and leaves failed_resolves unspent.
  if (fake_net::scripted_failure('r') || fake_net::take(state().plan.failed_resolves))
    return nullptr;
  int n = std::max(1, state().plan.addresses);
  auto* list = new address[std::size_t(n)];
  // With addresses at 3 the entries are {0, 3}, {1, 3}, {2, 3}, so next_address can find the end
  // from an entry alone.
  for (int i = 0; i < n; ++i) list[i] = {i, n};
  ++state().live_lists;
  return list;
}

const address* next_address(const address* entry) {
  return entry->index + 1 < entry->count ? entry + 1 : nullptr;
}

void release_addresses(const address* first) {
  --state().live_lists;
  delete[] first;
}

handle create_socket(const address*) {
  if (fake_net::scripted_failure('c') || fake_net::take(state().plan.failed_creates))
    return INVALID_HANDLE;
  int h = state().next_handle++;
  // Indexing the map is what creates the entry, with a default peer until a connect succeeds.
  state().sockets[h];
  return h;
}

bool connect_socket(handle socket, const address*) {
  fake_net::live_socket& s = fake_net::find(socket);
  if (fake_net::scripted_failure('n') || fake_net::take(state().plan.failed_connects))
    return false;
  if (state().plan.peers.empty())
    throw std::logic_error("fake_net: the agent connected more often than scripted");
  s.server = state().plan.peers.front();
  state().plan.peers.pop_front();
  s.record.connected = true;
  return true;
}

int send_some(handle socket, const char* data, int length) {
  fake_net::live_socket& s = fake_net::find(socket);
  // Comes before scripted_failure, so an interrupted transfer is neither counted nor added to the
  // kinds.
  if (fake_net::interrupt(s)) return TRANSFER_INTERRUPTED;
  if (fake_net::scripted_failure('s')) return TRANSFER_ERROR;
  // Only sends that succeed are counted: with sends_accepted at 2, the third and all later ones
  // fail.
  if (s.server.sends_accepted >= 0 && s.sends >= s.server.sends_accepted)
    return TRANSFER_ERROR;
  ++s.sends;
  int n = s.server.send_piece > 0 ? std::min(length, s.server.send_piece) : length;
  s.record.outbound.append(data, std::size_t(n));
  return n;
}

int receive_all(handle socket, char* buffer, int length) {
  fake_net::live_socket& s = fake_net::find(socket);
  if (fake_net::interrupt(s)) return TRANSFER_INTERRUPTED;
  if (fake_net::scripted_failure('v')) return TRANSFER_ERROR;
  // With 10 bytes inbound, a receive_piece of 4 and a length of 8, calls return 4, 4, 2 and then
  // 0, which stands for the peer's close.
  std::size_t left = s.server.inbound.size() - s.read_at;
  std::size_t n = std::min(left, std::size_t(length));
  if (s.server.receive_piece > 0) n = std::min(n, std::size_t(s.server.receive_piece));
  std::copy_n(s.server.inbound.data() + s.read_at, n, buffer);
  s.read_at += n;
  return int(n);
}

// Closing a handle twice throws, because find refuses a closed socket.
void close_socket(handle socket) { fake_net::find(socket).record.closed = true; }

}  // namespace socket_layer
