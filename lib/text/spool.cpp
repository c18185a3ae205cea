/*
 * Keeps lines in an unlinked temporary file, buffered in both directions. add gathers them in
 * pending_ and flush writes that out once it reaches a block; next and read_at go through block_,
 * which fill loads after flushing. A place is a byte offset counted over written and pending text
 * together, and reads and writes name their offsets, so they can be mixed freely. The first error
 * is kept and makes later adds and reads fail.
 */
#include "lib/text/spool.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace text {
namespace {

static_assert(sizeof(off_t) >= 8, "a spool may grow past 2 GiB: build with _FILE_OFFSET_BITS=64");

// Lines are written in blocks of about this, and read back in blocks of it.
constexpr std::size_t BLOCK_BYTES = std::size_t(256) << 10;

std::string temporary_directory() {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return dir && *dir ? dir : "/tmp";
}

}  // namespace

spool::~spool() {
  if (fd_ >= 0) ::close(fd_);
}

// The members' initialisers have already set fd_ to -1, so the assignment finds no descriptor to
// close.
spool::spool(spool&& other) noexcept { *this = std::move(other); }

spool& spool::operator=(spool&& other) noexcept {
  if (this == &other) return *this;
  if (fd_ >= 0) ::close(fd_);
  // Leaves -1 behind, so that the other spool's destructor does not close the descriptor now held
  // here.
  fd_ = std::exchange(other.fd_, -1);
  pending_ = std::move(other.pending_);
  written_ = std::exchange(other.written_, 0);
  lines_ = std::exchange(other.lines_, 0);
  block_ = std::move(other.block_);
  block_at_ = std::exchange(other.block_at_, 0);
  read_at_ = std::exchange(other.read_at_, 0);
  error_ = std::move(other.error_);
  return *this;
}

// Keeps only the first failure, and returns false so that callers can return its result directly.
bool spool::fail(const char* what) {
  if (error_.empty()) error_ = std::string(what) + ": " + std::strerror(errno);
  return false;
}

bool spool::open() {
  if (fd_ >= 0) return true;
  std::string path = temporary_directory() + "/step-agent-spool-XXXXXX";
  // mkstemp fills in the X's in `path` itself, so the unlink below gets the real name.
  fd_ = ::mkstemp(path.data());
  if (fd_ < 0) return fail(("cannot make a temporary file in " + temporary_directory()).c_str());
  ::unlink(path.c_str());  // the file lives as long as it is open, and no longer
  return true;
}

bool spool::flush() {
  if (!error_.empty()) return false;
  std::size_t done = 0;
  while (done < pending_.size()) {
    // A write may be short: after 100000 bytes the next one starts 100000 further on in both the
    // buffer and the file.
    ssize_t n = ::pwrite(fd_, pending_.data() + done, pending_.size() - done,
                         written_ + std::int64_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot write a temporary file");
    done += std::size_t(n);
  }
  // Both change together once all is written, so end() gives the same place before and after a
  // flush.
  written_ += std::int64_t(done);
  pending_.clear();
  return true;
}

bool spool::add(std::string_view line) {
  if (!error_.empty() || !open()) return false;
  pending_.append(line);
  pending_ += '\n';
  ++lines_;
  // Below a full block nothing is written yet, so a full disk may show only at a later add or
  // read.
  return pending_.size() < BLOCK_BYTES || flush();
}

void spool::rewind() { read_at_ = 0; }

bool spool::fill(std::int64_t place) {
  if (!flush()) return false;
  // An earlier short read may have shrunk the block; below it is cut to the bytes really read.
  block_.resize(BLOCK_BYTES);
  for (;;) {
    ssize_t n = ::pread(fd_, block_.data(), block_.size(), place);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("cannot read a temporary file");
    block_.resize(std::size_t(n));
    block_at_ = place;
    return n > 0;
  }
}

bool spool::read_at(std::int64_t place, std::string& line) {
  line.clear();
  if (!error_.empty() || fd_ < 0) return false;
  for (std::int64_t at = place;;) {
    // Written bytes never change, so a loaded block stays valid; a place outside it, or at its
    // end, loads another.
    std::int64_t offset = at - block_at_;
    if (offset < 0 || offset >= std::int64_t(block_.size())) {
      if (at >= end()) return false;
      if (!fill(at)) return false;
      offset = 0;
    }
    std::string_view rest(block_.data() + offset, block_.size() - std::size_t(offset));
    std::size_t stop = rest.find('\n');
    // Without a line end the whole rest is taken and the loop goes on: a line starting 10 bytes
    // before the block's end gives those 10, then continues in the next block.
    line.append(rest.substr(0, stop));
    if (stop != std::string_view::npos) return true;
    at += std::int64_t(rest.size());
  }
}

bool spool::next(std::string& line) {
  if (read_at_ >= end() || !read_at(read_at_, line)) return false;
  // The extra 1 steps over the line end, which `line` does not hold.
  read_at_ += std::int64_t(line.size()) + 1;
  return true;
}

}  // namespace text
