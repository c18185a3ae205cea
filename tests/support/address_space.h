// Leaves this process little address space beyond what it uses now, so that
// the next thread stack or large allocation fails as on a machine (or a
// 32-bit process) that has run out. For death tests: the limit stays with
// the process. Sanitizers need far more room, and qemu-user accepts the
// limit without applying it, so such tests skip themselves there.
#pragma once

#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

// False when the system refuses the limit.
inline bool leave_address_space(rlim_t room_bytes) {
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  rlim_t size = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + room_bytes;
  rlimit limit{size, size};
  return setrlimit(RLIMIT_AS, &limit) == 0;
}
