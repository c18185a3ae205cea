#!/usr/bin/env bash
# Installs the Debian packages the tests need and this machine lacks. As root
# it runs apt-get itself; otherwise it prints the command to run and fails.
#
#   tools/install-deps.sh          everything tools/test.sh uses
#   tools/install-deps.sh quick    just what the plain build's tests use
#   tools/install-deps.sh play     just what tools/play.sh builds
set -euo pipefail

# simdjson: the transcript reader's quick parser (without it, the reader is the tree alone).
build=(g++ cmake nlohmann-json3-dev libsimdjson-dev)
# python3 and chromium test the match report's page in a real browser;
# pkg-config builds a player with plain Make; python3 and nodejs run the
# players in Python and JavaScript through step-agent-pipe.
tests=(libgtest-dev valgrind python3 nodejs chromium pkgconf)
# libc++ (with clang) builds the suite with the standard library of macOS
# and the BSDs; time (GNU time) gives the benchmarks each program's own peak
# memory;
# meson builds a player of its own; dpkg-dev (dpkg-shlibdeps) makes the
# Debian package, which lintian checks, and ninja-build builds it; ccache
# keeps what the projects the tests build from scratch compiled, for the
# suite's second run on the same tree (tests/compiler_cache.sh).
full=(clang libclang-rt-14-dev libc++-dev libc++abi-dev g++-mingw-w64-x86-64-posix wine64
      g++-s390x-linux-gnu g++-aarch64-linux-gnu qemu-user googletest time
      meson dpkg-dev lintian ninja-build ccache)
# A one-node Slurm cluster for the series over a job array: its controller,
# its node daemon, the commands that submit (sbatch, sinfo) and munge.
full+=(slurmctld slurmd slurm-client munge)
# The 32-bit builds: the i686 Linux cross compiler, with the i386 C and C++
# runtime that runs its programs natively, and 32-bit Windows under 32-bit
# wine (packages of the i386 architecture, added to dpkg first).
full+=(g++-i686-linux-gnu libc6:i386 libstdc++6:i386 g++-mingw-w64-i686-posix wine32:i386)
case "${1:-}" in
  play) packages=("${build[@]}") ;;
  quick) packages=("${build[@]}" "${tests[@]}") ;;
  "") packages=("${build[@]}" "${tests[@]}" "${full[@]}") ;;
  *) echo "usage: tools/install-deps.sh [quick|play]" >&2; exit 2 ;;
esac

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"; }
need=()
for package in "${packages[@]}"; do
  installed "$package" || need+=("$package")
done
[ ${#need[@]} -eq 0 ] && exit 0

# apt-get finds packages of another architecture only once dpkg has it.
add_i386=""
if [[ " ${need[*]}" == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  add_i386="dpkg --add-architecture i386"
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages; install them with:" >&2
  echo "  ${add_i386:+sudo $add_i386 && }sudo apt-get update && sudo apt-get install -y ${need[*]}" >&2
  exit 1
fi
echo "installing ${need[*]}"
if [ -n "$add_i386" ]; then $add_i386; fi
apt-get update
DEBIAN_FRONTEND=noninteractive apt-get install -y "${need[@]}"
