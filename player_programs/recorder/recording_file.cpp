#include "player_programs/recorder/recording_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace recorder {
namespace {

// How long a write waits for the file between looks at whether to give up.
constexpr int LOOK_EVERY_MS = 20;

}  // namespace

recording_file::~recording_file() {
  if (fd_ >= 0) ::close(fd_);
}

// Without O_NONBLOCK, opening a FIFO for writing waits until a reader opens
// it, perhaps for ever, before the match has even begun; with it, that open
// fails at once (ENXIO), and with a reader the writes below wait in poll,
// where they can be given up on.
bool recording_file::open(const std::string& path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd_ >= 0) return true;
  error_ = errno == ENXIO ? "a FIFO that no process reads" : std::strerror(errno);
  return false;
}

recording_file::outcome recording_file::write(std::string_view text,
                                              const std::atomic<bool>& give_up) {
  if (fd_ < 0) return outcome::failed;
  while (!text.empty()) {
    ssize_t n = ::write(fd_, text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(std::size_t(n));
    } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      fail();
      return outcome::failed;
    } else if (give_up) {
      ::close(fd_);
      fd_ = -1;
      return outcome::given_up;
    } else {
      pollfd wanted{fd_, POLLOUT, 0};
      poll(&wanted, 1, LOOK_EVERY_MS);
    }
  }
  return outcome::written;
}

bool recording_file::close() {
  if (fd_ < 0) return true;
  int closed = ::close(fd_);
  fd_ = -1;
  if (closed == 0) return true;
  error_ = std::strerror(errno);
  return false;
}

void recording_file::fail() {
  error_ = std::strerror(errno);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace recorder
