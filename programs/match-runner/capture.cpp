#include "programs/match-runner/capture.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace runner {
namespace {

// A line is read this far for its outcome; an outcome line is far shorter,
// and a longer one is told as too long by what is kept of it.
constexpr std::size_t LINE_KEPT = 4096;

}  // namespace

output_capture::~output_capture() {
  std::string ignored;
  if (reader_.joinable()) finish(ignored);
  for (int fd : {read_end_, write_end_})
    if (fd >= 0) close(fd);
  if (file_) std::fclose(file_);
}

bool output_capture::open(const std::string& file, std::string& why) {
  file_name_ = file;
  file_ = std::fopen(file.c_str(), "we");
  if (!file_) {
    why = "cannot write " + file + ": " + std::strerror(errno);
    return false;
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    why = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  read_end_ = ends[0];
  write_end_ = ends[1];
  return true;
}

void output_capture::start() {
  // Only the program (and what it starts) holds the writing end now.
  close(write_end_);
  write_end_ = -1;
  fcntl(read_end_, F_SETFL, fcntl(read_end_, F_GETFL) | O_NONBLOCK);
  reader_ = std::thread([this] { read_on(); });
}

void output_capture::read_on() {
  char buffer[65536];
  for (;;) {
    bool stopping = stop_.load();
    pollfd p{read_end_, POLLIN, 0};
    if (!stopping && poll(&p, 1, 50) <= 0) continue;
    ssize_t n = read(read_end_, buffer, sizeof buffer);
    if (n > 0) {
      take(buffer, std::size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The end of the output, or nothing more for now while stopping.
    if (n == 0 || stopping) return;
  }
}

void output_capture::take(const char* bytes, std::size_t n) {
  std::size_t head = seen_ < HEAD_BYTES ? std::min<std::size_t>(n, HEAD_BYTES - seen_) : 0;
  if (head > 0 && std::fwrite(bytes, 1, head, file_) != head) written_ = false;
  if (head < n) {
    tail_.append(bytes + head, n - head);
    if (tail_.size() > 2 * TAIL_BYTES) tail_.erase(0, tail_.size() - TAIL_BYTES);
  }
  seen_ += n;
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] == '\n') {
      line_done();
      continue;
    }
    if (line_.size() < LINE_KEPT) line_ += bytes[i];
    ++line_bytes_;
  }
}

void output_capture::line_done() {
  scanner_.take(line_);
  line_.clear();
  line_bytes_ = 0;
}

bool output_capture::finish(std::string& why) {
  stop_ = true;
  if (reader_.joinable()) reader_.join();
  if (line_bytes_ > 0) line_done();
  if (!file_) return true;
  if (seen_ > HEAD_BYTES) {
    std::string tail = tail_.size() > TAIL_BYTES ? tail_.substr(tail_.size() - TAIL_BYTES) : tail_;
    // From a line's start, where the tail has one.
    std::size_t start = tail.find('\n');
    if (start != std::string::npos && start + 1 < tail.size()) tail.erase(0, start + 1);
    std::uint64_t left_out = seen_ - HEAD_BYTES - tail.size();
    if (left_out > 0 &&
        std::fprintf(file_, "\n[match-runner: %llu bytes of the server's output left out here]\n",
                     static_cast<unsigned long long>(left_out)) < 0)
      written_ = false;
    if (std::fwrite(tail.data(), 1, tail.size(), file_) != tail.size()) written_ = false;
  }
  int error = std::ferror(file_) ? errno : 0;
  if (std::fclose(file_) != 0 && error == 0) error = errno;
  file_ = nullptr;
  if (written_ && error == 0) return true;
  why = "cannot keep the server's output in " + file_name_ + ": " +
        std::strerror(error ? error : EIO);
  return false;
}

outcome::match_outcome output_capture::reported(const std::string& missing_why) const {
  return scanner_.result(missing_why);
}

}  // namespace runner
