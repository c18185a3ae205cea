#include "player_programs/pipe/pipe_link.h"

#include <atomic>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "lib/text/safe_text.h"
#include "player_programs/pipe/child.h"
#include "player_programs/pipe/framing.h"

namespace pipe_link {
namespace {

using clock = std::chrono::steady_clock;
using pipe_framing::player_message;

// How long a thread waits in one go before it looks again at the child.
constexpr auto LOOK_AGAIN = std::chrono::milliseconds(100);
// How long the worker, once it has handed a state over, and the writer,
// on a full pipe, look again without sleeping: on a virtual machine a
// thread that sleeps takes some 20 to 50 us more to run again than the
// whole answer of a player that answers at once takes to come, and a big
// state's end goes out as soon as the player has read its beginning.
constexpr auto AWAKE_FOR = std::chrono::microseconds(3000);

// What the child sends about one request, kept for the worker that waits.
struct step_box {
  std::int64_t request;
  std::deque<player_message> inbox;
  bool closed = false;  // a newer state replaced it, or its worker is done
};

// Everything below is guarded by `lock`, but for the descriptors, which
// are set before the match, and `stopped`, which the writer reads while it
// waits on a full pipe.
struct link_state {
  std::mutex lock;
  std::condition_variable mail;    // a box got a message, the reading is free, or the child is gone
  std::condition_variable work;    // the writer has something to write
  std::condition_variable exited;  // the reaper has reaped the child
  std::string program;
  pid_t pid = -1;
  int to_child = -1, from_child = -1;
  int state_file = -1;        // a big state's body goes here, its place on the pipe
  std::size_t file_slot = 0;  // the file holds two bodies, this far apart
  // The file mapped, where the system maps it: a copy into memory that
  // stays mapped costs no call a page, as a write into the file does. A
  // mapping the file has outgrown stays, for a worker that may write in it.
  char* file_map = nullptr;
  int wake_read = -1, wake_write = -1;  // interrupts the worker that waits on the child's output
  std::int64_t offset_ns = 0;           // our clock less the child's
  std::string fault;                    // why the child was stopped; "" while it plays
  bool playing = false;  // the greeting has come: faults are told from here on
  bool finishing = false;
  std::atomic<bool> stopped{false};  // fault or finishing: the writer gives up
  bool reaped = false;
  int exit_status = -1;

  std::shared_ptr<step_box> current;  // the newest state's
  std::int64_t next_request = 0;
  std::int64_t newest_index = -1;  // the newest state's index, for the lines
  // When the child, silent since, is taken to hang: HANG_LIMIT past the
  // deadline of the first state it has been silent on.
  std::optional<clock::time_point> hang_at;
  long late = 0;

  // The writing: one thread at a time, a worker when the pipe is idle, else
  // the writer thread. `rest` is the end of a message begun, which must go
  // out whole; the grids and the state wait whole, and a newer state
  // replaces one not yet begun.
  bool writing = false;
  std::string rest, pending_grids, pending_state;
  std::size_t rest_at = 0;  // where in `rest` its end begins
  std::string spare;        // a state written whole, whose room the next one takes
  bool grids_handed = false;
  grid_a_data grid_a{};
  grid_b_data grid_b{};

  // The reading: one worker at a time reads the child's output and hands
  // each message to the box of its request.
  bool reading = false;
  bool output_ended = false;
  pipe_framing::player_reader reader;
};

// Never destroyed: a late worker may still wait in it at exit.
link_state& link() {
  static link_state* s = new link_state;
  return *s;
}

std::string where(const link_state& l) {
  if (l.newest_index < 0) return " before its first state";
  return " at state " + std::to_string(l.newest_index);
}

void wake_reader(link_state& l) {
  char byte = 1;
  ssize_t ignored = write(l.wake_write, &byte, 1);  // a full wake pipe is awake already
  (void)ignored;
}

void stop_waiters(link_state& l) {
  l.stopped = true;
  l.mail.notify_all();
  l.work.notify_all();
  wake_reader(l);
}

// Stops the child for good and says why, once; every later step is the
// default. Called holding the lock. `seen_playing`: what went wrong was
// seen before the match ended, and is told even if the end has come since.
void fail(link_state& l, const std::string& what, const std::string& at = "",
          bool seen_playing = false) {
  if (!l.fault.empty() || (l.finishing && !seen_playing) || !l.playing) return;
  l.fault = what;
  std::fprintf(stderr, "%s: the player %s%s; every later step is the default\n", l.program.c_str(),
               what.c_str(), at.empty() ? where(l).c_str() : at.c_str());
  kill(-l.pid, SIGKILL);
  stop_waiters(l);
}

// Waits for the child to exit, whenever it does, and says so unless the
// match is over: a child that exits is seen even while something it
// started holds its pipes open.
void reaper(link_state& l) {
  int status = -1;
  pid_t r;
  do r = waitpid(l.pid, &status, 0);
  while (r < 0 && errno == EINTR);
  std::lock_guard<std::mutex> hold(l.lock);
  l.reaped = true;
  l.exit_status = r == l.pid ? status : -1;
  l.exited.notify_all();
  if (l.exit_status != -1) fail(l, pipe_child::exit_text(l.exit_status));
}

// The child's end of a pipe is gone: it exited (and the reaper says so
// within a moment), or else it closed the pipe itself (`how`).
void child_gone(link_state& l, std::unique_lock<std::mutex>& hold, const std::string& how) {
  if (l.finishing) return;
  std::string at = where(l);  // where it was seen, not where the wait ends
  l.exited.wait_for(hold, std::chrono::milliseconds(200), [&] { return l.reaped; });
  // Nothing when the reaper has told already.
  fail(l, l.exit_status != -1 ? pipe_child::exit_text(l.exit_status) : how, at, true);
}

// Writes what it can of `pieces` without waiting; the bytes written, or -1
// when the child's input is closed.
ssize_t write_now(int fd, const std::string* pieces[], int count) {
  iovec parts[3];
  int n = 0;
  for (int i = 0; i < count; ++i)
    if (!pieces[i]->empty()) parts[n++] = {const_cast<char*>(pieces[i]->data()), pieces[i]->size()};
  ssize_t written;
  do written = writev(fd, parts, n);
  while (written < 0 && errno == EINTR);
  if (written < 0) return errno == EAGAIN ? 0 : -1;
  return written;
}

// All of `bytes`, waiting for room as long as the child plays; false when
// its input is closed or the pipe is stopped.
bool write_all(link_state& l, const std::string& bytes, std::size_t at = 0) {
  auto awake_until = clock::now() + AWAKE_FOR;
  while (at < bytes.size()) {
    ssize_t n = write(l.to_child, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (l.stopped) return false;
      // Looking without sleeping is poll's, which leaves the pipe's lock
      // to the player that reads.
      pollfd p{l.to_child, POLLOUT, 0};
      poll(&p, 1, clock::now() < awake_until ? 0 : int(LOOK_AGAIN.count()));
      continue;
    }
    if (n <= 0) return false;
    at += std::size_t(n);
    awake_until = clock::now() + AWAKE_FOR;
  }
  return true;
}

// Keeps a written state's room for the next state. Called holding the lock.
void give_back(link_state& l, std::string& spent) {
  if (spent.capacity() > l.spare.capacity()) l.spare = std::move(spent);
}

// Writes whatever the workers could not write at once, so that no worker
// ever waits on the pipe.
void writer(link_state& l) {
  sigset_t pipe_signal;  // a closed pipe is an error of write, not a signal
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  std::unique_lock<std::mutex> hold(l.lock);
  for (;;) {
    l.work.wait(hold, [&] {
      return l.stopped || (!l.writing && !(l.rest.empty() && l.pending_grids.empty() &&
                                           l.pending_state.empty()));
    });
    if (l.stopped) {
      if (l.finishing && !l.writing && l.to_child >= 0) {
        close(l.to_child);  // the child's end of the match
        l.to_child = -1;
      }
      return;
    }
    std::string rest = std::move(l.rest), grids = std::move(l.pending_grids),
                state = std::move(l.pending_state);
    std::size_t rest_at = l.rest_at;
    l.rest.clear();
    l.rest_at = 0;
    l.pending_grids.clear();
    l.pending_state.clear();
    l.writing = true;
    hold.unlock();
    bool written = write_all(l, rest, rest_at) && write_all(l, grids) && write_all(l, state);
    hold.lock();
    l.writing = false;
    give_back(l, state.empty() ? rest : state);
    if (!written && !l.stopped) {
      child_gone(l, hold, "closed its standard input");
      return;
    }
  }
}

// Hands each message to the worker of its request.
void dispatch(link_state& l, player_message m) {
  l.hang_at.reset();
  std::int64_t request;
  bool is_answer = false;
  if (auto* a = std::get_if<pipe_framing::answer>(&m)) {
    request = a->request;
    is_answer = !a->is_offer;
  } else if (auto* n = std::get_if<pipe_framing::note>(&m)) {
    request = n->request;
  } else {
    fail(l, "sent a second greeting");
    return;
  }
  if (request >= l.next_request || request < 0) {
    fail(l, "answered request " + std::to_string(request) + ", which was never sent (the newest is " +
                std::to_string(l.next_request - 1) + ")");
    return;
  }
  if (l.current && l.current->request == request && !l.current->closed) {
    l.current->inbox.push_back(std::move(m));
  } else if (is_answer) {
    ++l.late;  // for a state a newer one replaced: never sent for it
  }
}

// One turn of reading, by the worker that holds the reading: waits up to
// `wait` for the child's output (or a wake-up), and hands on what came.
void read_turn(link_state& l, std::unique_lock<std::mutex>& hold,
               std::chrono::milliseconds wait = LOOK_AGAIN) {
  static char buffer[1 << 16];  // only the holder of the reading uses it
  l.reading = true;
  hold.unlock();
  pollfd p[2] = {{l.from_child, POLLIN, 0}, {l.wake_read, POLLIN, 0}};
  int ready = poll(p, 2, int(wait.count()));
  ssize_t n = -2;  // nothing read
  if (ready > 0 && (p[1].revents & POLLIN)) {
    char drain[64];
    while (read(l.wake_read, drain, sizeof drain) > 0) {
    }
  }
  if (ready > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
    do n = read(l.from_child, buffer, sizeof buffer);
    while (n < 0 && errno == EINTR);
  }
  int error = errno;
  hold.lock();
  l.reading = false;
  l.mail.notify_all();  // for the messages, or for another worker to read
  if (n > 0) {
    l.reader.take(buffer, std::size_t(n));
    while (std::optional<player_message> m = l.reader.next()) dispatch(l, std::move(*m));
    if (!l.reader.broken().empty())
      fail(l, "wrote what is no message of the pipe (" + l.reader.broken() + ")");
  } else if (n == 0 || n == -1) {
    l.output_ended = true;
    child_gone(l, hold, n == 0 ? "closed its standard output"
                               : std::string("could not be read: ") + std::strerror(error));
  }
}

std::int64_t ns_of(clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// The child's greeting, read on this thread before the match; "" when it
// is one of this version.
std::string greeting(link_state& l) {
  auto until = clock::now() + GREETING_LIMIT;
  char buffer[4096];
  for (;;) {
    if (std::optional<player_message> m = l.reader.next()) {
      auto* h = std::get_if<pipe_framing::player_hello>(&*m);
      if (!h) return "the player's first message is no greeting of the pipe";
      if (h->version != pipe_framing::VERSION)
        return "the player speaks version " + std::to_string(h->version) +
               " of the pipe and this program version " + std::to_string(pipe_framing::VERSION) +
               ": give the player the kit of this version (docs/pipe-protocol.md)";
      l.offset_ns = ns_of(clock::now()) - h->clock_ns;
      return "";
    }
    if (!l.reader.broken().empty())
      return "the player's first bytes are no greeting of the pipe (" + l.reader.broken() + ")";
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now());
    pollfd p{l.from_child, POLLIN, 0};
    int ready = left.count() > 0 ? poll(&p, 1, int(left.count()) + 1) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return "the player sent no greeting within 10 s";
    ssize_t n = read(l.from_child, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::unique_lock<std::mutex> hold(l.lock);
      l.exited.wait_for(hold, std::chrono::seconds(1), [&] { return l.reaped; });
      return "the player " +
             (l.exit_status != -1 ? pipe_child::exit_text(l.exit_status) : "closed its standard output") +
             " before its greeting";
    }
    l.reader.take(buffer, std::size_t(n));
  }
}

// The end of the child: its input closed (unless a write is under way),
// `grace` for it to exit, then its process group killed, and it reaped.
void stop_child(link_state& l, std::chrono::milliseconds grace) {
  std::unique_lock<std::mutex> hold(l.lock);
  l.finishing = true;
  if (!l.writing && l.to_child >= 0) {
    close(l.to_child);
    l.to_child = -1;
  }
  stop_waiters(l);
  l.exited.wait_for(hold, grace, [&] { return l.reaped; });
  kill(-l.pid, SIGKILL);  // whatever is left of its group, or the child itself
  l.exited.wait_for(hold, std::chrono::seconds(5), [&] { return l.reaped; });
}

// Hands the state over: written at once when the pipe is idle and has
// room, else left for the writer (dropping an older state not yet begun).
// Called holding the lock, which it lets go while it writes.
void hand_over(link_state& l, std::unique_lock<std::mutex>& hold, std::string grids,
               std::string state) {
  bool idle = !l.writing && l.rest.empty() && l.pending_grids.empty() && l.pending_state.empty();
  if (!idle || l.to_child < 0) {
    l.pending_state = std::move(state);
    if (!grids.empty()) l.pending_grids = std::move(grids);
    l.work.notify_one();
    return;
  }
  l.writing = true;
  hold.unlock();
  const std::string* pieces[] = {&grids, &state};
  ssize_t written = write_now(l.to_child, pieces, 2);
  hold.lock();
  l.writing = false;
  if (written < 0) {
    child_gone(l, hold, "closed its standard input");
    return;
  }
  std::size_t n = std::size_t(written);
  if (n == grids.size() + state.size()) give_back(l, state);
  if (n < grids.size() + state.size()) {
    // A message begun goes out whole, whatever comes after it; a big
    // state's end is not copied.
    if (n < grids.size()) {
      l.rest = grids.substr(n) + state;
    } else {
      l.rest_at = n - grids.size();
      l.rest = std::move(state);
    }
  }
  l.work.notify_one();
}

// The state file mapped, its pages made first, so that a copy into it never
// finds memory short (which would be a signal, not an error); null when
// they cannot be made, or on a system with no state file.
char* map_whole(int fd, std::size_t bytes) {
#ifdef __linux__
  if (posix_fallocate(fd, 0, off_t(bytes)) != 0) return nullptr;
  void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return map == MAP_FAILED ? nullptr : static_cast<char*>(map);
#else
  (void)fd;
  (void)bytes;
  return nullptr;
#endif
}

struct file_spot {
  std::uint64_t offset;
  char* map;  // the file mapped, or null: written with pwritev
};
// Where state `request` of `body` bytes goes in the state file, the file
// grown (and mapped anew) if it must be; nothing when it goes on the pipe.
// Two places in turn: the player reads a state's body while the next is
// written. Called holding the lock.
std::optional<file_spot> file_place(link_state& l, std::int64_t request, std::size_t body) {
  if (l.state_file < 0 || body < pipe_framing::FILE_BODY_BYTES || body > UINT32_MAX)
    return std::nullopt;
  if (body > l.file_slot) {
    std::size_t slot = (body + (1 << 20) - 1) / (1 << 20) * (1 << 20);
    if (ftruncate(l.state_file, off_t(2 * slot)) != 0) return std::nullopt;
    l.file_slot = slot;
    l.file_map = map_whole(l.state_file, 2 * slot);
  }
  return file_spot{std::uint64_t(request & 1) * l.file_slot, l.file_map};
}

// Writes a state's body at its spot in the state file: its fields, then
// its triples straight from the view (on a little-endian machine). The
// request, its first 8 bytes, goes first, so that a player still reading
// an older body there sees that it is being overwritten. False when the
// file would not take it (the state then goes on the pipe).
bool write_in_file(int fd, file_spot spot, const std::string& fields, const step_view& view) {
  std::string whole;  // the triples as the wire has them, where they need turning
  iovec parts[2] = {{const_cast<char*>(fields.data()), fields.size()},
                    {const_cast<triple_entry*>(view.triples.data()),
                     view.triples.size() * sizeof(triple_entry)}};
  if constexpr (std::endian::native != std::endian::little) {
    whole = pipe_framing::state(0, view, 0).substr(pipe_framing::HEAD_BYTES + fields.size());
    parts[1] = {whole.data(), whole.size()};
  }
  if (spot.map) {
    char* at = spot.map + spot.offset;
    std::memcpy(at, fields.data(), 8);
    std::atomic_thread_fence(std::memory_order_release);
    std::memcpy(at + 8, fields.data() + 8, fields.size() - 8);
    std::memcpy(at + fields.size(), parts[1].iov_base, parts[1].iov_len);
    return true;
  }
  std::size_t at = 0, total = parts[0].iov_len + parts[1].iov_len;
  while (at < total) {
    iovec rest[2];
    int n = 0;
    std::size_t skip = at;
    for (const iovec& p : parts) {
      if (skip >= p.iov_len) {
        skip -= p.iov_len;
        continue;
      }
      rest[n++] = {static_cast<char*>(p.iov_base) + skip, p.iov_len - skip};
      skip = 0;
    }
    ssize_t written = pwritev(fd, rest, n, off_t(spot.offset + at));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    at += std::size_t(written);
  }
  return true;
}

// The player's process group, for a signal that ends this program: what
// the player started goes with it (the child itself would on Linux anyway).
std::atomic<pid_t> player_group{0};

void end_with_player(int sig) {
  if (pid_t group = player_group.load(); group > 0) kill(-group, SIGKILL);
  signal(sig, SIG_DFL);
  raise(sig);
}

void stop_player_on_signals() {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) {
      struct sigaction a {};
      a.sa_handler = end_with_player;
      sigemptyset(&a.sa_mask);
      sigaction(sig, &a, nullptr);
    }
  }
}

}  // namespace

std::string start(const std::string& program, const std::vector<std::string>& command) {
  link_state& l = link();
  l.program = program;
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return std::string("cannot make a pipe: ") + std::strerror(errno);
  l.wake_read = wake[0];
  l.wake_write = wake[1];
  pipe_child::started s = pipe_child::start(command);
  if (s.pid < 0)
    return "cannot start " + text::printable(command.empty() ? "" : command[0]) + ": " + s.error;
  l.pid = s.pid;
  player_group = s.pid;
  stop_player_on_signals();
  l.to_child = s.to_child;
  l.from_child = s.from_child;
  l.state_file = s.state_file;
  fcntl(l.to_child, F_SETFL, fcntl(l.to_child, F_GETFL) | O_NONBLOCK);
  l.pending_state = pipe_framing::hello();
  std::thread(reaper, std::ref(l)).detach();
  std::thread(writer, std::ref(l)).detach();
  std::string why = greeting(l);
  if (!why.empty()) {
    stop_child(l, std::chrono::milliseconds(0));
    return why;
  }
  std::lock_guard<std::mutex> hold(l.lock);
  l.playing = true;
  return "";
}

step_pair decide(const step_view& view) {
  link_state& l = link();
  std::unique_lock<std::mutex> hold(l.lock);
  if (!l.fault.empty() || l.finishing) return UNDECIDED;
  auto now = clock::now();
  if (l.hang_at && now >= *l.hang_at) {
    fail(l, "sent nothing for 1 s past a deadline");
    return UNDECIDED;
  }
  std::int64_t request = l.next_request++;
  bool new_grids = !l.grids_handed || l.grid_a != view.grid_a || l.grid_b != view.grid_b;
  if (new_grids) {
    l.grid_a = view.grid_a;
    l.grid_b = view.grid_b;
    l.grids_handed = true;
  }
  std::size_t body = pipe_framing::STATE_FIELD_BYTES + view.triples.size() * sizeof(triple_entry);
  std::optional<file_spot> place = file_place(l, request, body);
  std::string room = std::move(l.spare);
  hold.unlock();
  // The copy of a big state is made off the lock.
  std::int64_t deadline_ns = ns_of(view.deadline - RETURN_MARGIN) - l.offset_ns;
  std::string state;
  if (place && write_in_file(l.state_file, *place,
                             pipe_framing::state_fields(request, view, deadline_ns), view)) {
    state = pipe_framing::state_in_file(request, l.state_file, std::uint32_t(body), place->offset);
  } else {
    state = pipe_framing::state(request, view, deadline_ns, std::move(room));
  }
  std::string grids = new_grids ? pipe_framing::grids(view.grid_a, view.grid_b) : "";
  hold.lock();
  give_back(l, room);  // unused when the state went into the file
  if (!l.fault.empty() || l.finishing) return UNDECIDED;
  auto box = std::make_shared<step_box>();
  box->request = request;
  if (l.current) l.current->closed = true;
  l.current = box;
  l.newest_index = view.index;
  if (!l.hang_at) l.hang_at = view.deadline + HANG_LIMIT;
  if (l.reading) wake_reader(l);  // an older state's worker reads: it stops
  l.mail.notify_all();            // and one that waits waits no more
  hand_over(l, hold, std::move(grids), std::move(state));

  std::optional<step_pair> answer;
  auto awake_until = std::min(clock::now() + AWAKE_FOR, view.deadline);
  while (!answer && !box->closed && l.fault.empty() && !l.finishing) {
    if (box->inbox.empty()) {
      now = clock::now();
      if (l.hang_at && now >= *l.hang_at) {
        fail(l, "sent nothing for 1 s past a deadline");
        break;
      }
      bool awake = now < awake_until;  // the answer of a quick player is near
      if (!l.reading && !l.output_ended) {
        read_turn(l, hold, awake ? std::chrono::milliseconds(0) : LOOK_AGAIN);
      } else if (awake) {
        hold.unlock();  // another worker reads: this one looks again at once
        hold.lock();
      } else {
        l.mail.wait_for(hold, LOOK_AGAIN);
      }
      continue;
    }
    player_message m = std::move(box->inbox.front());
    box->inbox.pop_front();
    if (auto* a = std::get_if<pipe_framing::answer>(&m); a && !a->is_offer) {
      answer = a->step;
      break;
    }
    // The view's offers and notes are called from choose_step's own thread.
    hold.unlock();
    if (auto* a = std::get_if<pipe_framing::answer>(&m)) view.offer(a->step);
    if (auto* n = std::get_if<pipe_framing::note>(&m)) {
      if (n->number) view.note(n->name, *n->number);
      else view.note(n->name, std::string_view(n->text));
    }
    hold.lock();
  }
  box->closed = true;
  if (answer && clock::now() >= view.deadline) ++l.late;
  return answer.value_or(UNDECIDED);
}

void finish() {
  link_state& l = link();
  stop_child(l, EXIT_GRACE);
  long late = late_answers();
  if (late > 0)
    std::fprintf(stderr, "%s: %ld %s came after the deadline and %s dropped\n", l.program.c_str(),
                 late, late == 1 ? "answer" : "answers", late == 1 ? "was" : "were");
}

long late_answers() {
  std::lock_guard<std::mutex> hold(link().lock);
  return link().late;
}

}  // namespace pipe_link
